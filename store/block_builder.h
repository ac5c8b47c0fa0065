// The block being built during an update: entries of the next block of the
// new block file (#4), without its terminator, and the new index file (#3).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "services/run_time_error.h"
#include "services/text.h"
#include "store/block_format.h"
#include "store/progress.h"
#include "store/text_line.h"

namespace telvorin {

struct BlockBuilder {
  std::array<char, kBlockSize> blockBytes;  // the first blockSize are entries
  size_t blockSize = 0;                     // always below kBlockSize
  // The size the entries must stay below, or the next one begins a new
  // block: 0 before the first entry, which so begins the first block.
  size_t blockEnd = 0;
  int16_t firstPrefix = 0;  // of the block's first entry
  int16_t blocksWritten = 0;
};

// The entries of the block being built.
std::string_view builtEntries(const BlockBuilder& builder);
// Packs an entry, writing the block being built first when the entry would
// leave no room for the terminator. The entry may follow the one packed
// before (findLineFault): the update's gather has checked it.
// Each entry is copied once, straight into the block; inline, as the
// update packs every entry through it.
void beginBlock(BlockBuilder& builder, Progress& progress, int16_t prefix, Where where);
inline void addEntry(BlockBuilder& builder, Progress& progress, EntryWords words,
                     std::string_view text, Where where = Where::current()) {
  const size_t entrySize = kEntryHeaderSize + text.size();
  if (builder.blockSize + entrySize >= builder.blockEnd) {
    beginBlock(builder, progress, words.prefix, where);
  }
  encodeEntry(builder.blockBytes.data() + builder.blockSize, words, text);
  builder.blockSize += entrySize;
}
// addEntry for each of count entries of prefix, as a block file stores
// them: entry i from block + marks[i] to block + marks[i + 1].
void addStoredEntries(BlockBuilder& builder, Progress& progress, int16_t prefix,
                      const uint8_t* block, const uint16_t* marks, size_t count,
                      Where where = Where::current());
// Writes the block being built as the next block and its index line, and
// empties it. A block without entries raises 5.
void flushBlock(BlockBuilder& builder, Progress& progress, Where where = Where::current());

}  // namespace telvorin
