// The entries of the block in the buffer of file #1, found by one walk from
// its first entry mark, never by a byte search for 0x00 and a prefix word: a
// prefix or suffix word may itself hold 0x00 (prefix 256 is 00 01, suffix
// 0254 is 01 FF) and so look like the start of an entry of another prefix.
// Every 0x00 that ends a text (or the first one of the block) begins the next
// entry. The terminator reads as one whose prefix word is blanks, or is cut
// off by the block end, so it never matches a prefix 1 to 999.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "store/block_store.h"

namespace telvorin {

// Consecutive entries of one prefix: those from first to end - 1.
struct PrefixRun {
  uint16_t first;
  uint16_t end;
  int16_t prefix;
};

// Entry i begins at marks[i] and its text ends at marks[i + 1]: at the next
// mark, or at the block end when the block has lost its terminator. An
// entry needs its prefix word whole; its suffix word may be cut off, and
// then its text is empty and ends at the block end.
struct BlockWalk {
  static constexpr size_t kMostEntries = kBlockSize / kEntryHeaderSize + 1;
  uint64_t generation = 0;
  std::array<uint16_t, kMostEntries + 1> marks;
  std::array<PrefixRun, kMostEntries> runs;
  size_t entryCount = 0;
  size_t runCount = 0;
};

// Walks the block from its first mark.
void walkEntries(std::span<const uint8_t> block, BlockWalk& walk);

// The walk of the block now in the buffer of file #1, made once for each
// block read into it and good until the next read.
const BlockWalk& walkBlockFile();

// The end of the run's entries whose texts end before the block end: the
// run's end, or its last entry when that one's text runs to the block end
// (the block has lost its terminator).
inline size_t endOfWholeTexts(const BlockWalk& walk, const PrefixRun& run) {
  return walk.marks[run.end] == kBlockSize ? run.end - 1 : run.end;
}

// A word of an entry, stored low byte first: its prefix word after the mark,
// its suffix word after that.
inline uint16_t storedWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

}  // namespace telvorin
