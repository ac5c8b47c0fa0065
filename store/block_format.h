// The format of the block file TELVORIN.DAT: blocks of kBlockSize bytes,
// numbered from 1. A block holds entries back to back from its byte 0, then
// one 0x00 terminator, then blanks:
//
//   offset   0      1              3              5
//   entry    mark   prefix word    suffix word    text
//            0x00   int16, LE      uint16, LE     bytes, no 0x00
//
// The suffix word is the bitwise complement of the 4-digit suffix; 0 marks an
// entry without suffix. Entries ascend by prefix across the file and never
// span two blocks, so at most kBlockSize - 1 bytes of entries fit in a block.
// A block's first prefix is the word at its byte 1, as its first entry stores it.
//
// The entries of a block are found by one walk from its first mark, never by
// a byte search for 0x00 and a prefix word: a prefix or suffix word may
// itself hold 0x00 (prefix 256 is 00 01, suffix 0254 is 01 FF) and so look
// like the start of an entry of another prefix. Every 0x00 that ends a text
// (or the first one of the block) begins the next entry. The terminator reads
// as one whose prefix word is blanks, or is cut off by the block end, so it
// never matches a prefix 1 to 999.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace telvorin {

inline constexpr int kBlockSize = 4096;
inline constexpr uint8_t kEntryMark = 0x00;
inline constexpr int kPrefixWordOffset = 1;
inline constexpr int kSuffixWordOffset = 3;
inline constexpr int kEntryHeaderSize = 5;  // mark, prefix word, suffix word
// Entries never span blocks and a block keeps one byte for its terminator.
inline constexpr int kMaxEntrySize = kBlockSize - 1;
inline constexpr int kMaxEntryTextSize = kMaxEntrySize - kEntryHeaderSize;

// A stored word, low byte first.
inline uint16_t readWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
inline void writeWord(uint8_t* at, uint16_t word) {
  at[0] = static_cast<uint8_t>(word & 0xFF);
  at[1] = static_cast<uint8_t>(word >> 8);
}

// The stored words of an entry.
struct EntryWords {
  int16_t prefix = 0;
  uint16_t suffixWord = 0;
};

// The words of the entry whose mark is at entry; its text follows them,
// from entry + kEntryHeaderSize to the next mark. The walk needs the prefix
// word alone: the block end may cut off the suffix word.
inline int16_t prefixWordAt(const uint8_t* entry) {
  return static_cast<int16_t>(readWord(entry + kPrefixWordOffset));
}
inline uint16_t suffixWordAt(const uint8_t* entry) {
  return readWord(entry + kSuffixWordOffset);
}

// Writes the entry at out, which has room for its kEntryHeaderSize +
// text.size() bytes.
void encodeEntry(char* out, EntryWords words, std::string_view text);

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
  std::array<uint16_t, kMostEntries + 1> marks;
  std::array<PrefixRun, kMostEntries> runs;
  size_t entryCount = 0;
  size_t runCount = 0;
  // The runs ascend by prefix, as in a store the update wrote: then no
  // prefix has a second run.
  bool runsAscend = true;
};

// Walks the block from its first mark.
void walkEntries(std::span<const uint8_t> block, BlockWalk& walk);

// The walk reads a block's bytes this many at a time, bit i of a mask for
// byte i: the 0x00 bytes of the kWalkPieceSize bytes from at. By SSE2 where
// the compiler has it, else as zeroBytesPortably, which gives the same bits.
inline constexpr size_t kWalkPieceSize = 64;
uint64_t zeroBytesOf(const uint8_t* at);
uint64_t zeroBytesPortably(const uint8_t* at);

// The end of the run's entries whose texts end before the block end: the
// run's end, or its last entry when that one's text runs to the block end
// (the block has lost its terminator).
inline size_t endOfWholeTexts(const BlockWalk& walk, const PrefixRun& run) {
  return walk.marks[run.end] == kBlockSize ? run.end - 1 : run.end;
}

}  // namespace telvorin
