#include "store/block_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "services/files.h"

namespace telvorin {

// Writes the block being built, if it has entries, and begins the next one
// with an entry of prefix.
void beginBlock(BlockBuilder& builder, Progress& progress, int16_t prefix, Where where) {
  if (builder.blockSize != 0) flushBlock(builder, progress, where);
  // Set after the flush, which still needs the old block's first prefix for the index.
  builder.firstPrefix = prefix;
  builder.blockEnd = kBlockSize;
}

// A view into the builder's own buffer, without a closing NUL; adding entries or flushing changes
// what it shows.
std::string_view builtEntries(const BlockBuilder& builder) {
  return {builder.blockBytes.data(), builder.blockSize};
}

// The entries that fit the block being built go in with one copy.
void addStoredEntries(BlockBuilder& builder, Progress& progress, int16_t prefix,
                      const uint8_t* block, const uint16_t* marks, size_t count, Where where) {
  for (size_t first = 0; first < count;) {
    // The entries that fit end where the bytes from the first reach the room.
    const size_t lastFitting = marks[first] + (kBlockSize - builder.blockSize) - 1;
    const size_t end = std::upper_bound(marks + first, marks + count + 1, lastFitting) - marks - 1;
    if (end == first || builder.blockEnd == 0) {
      beginBlock(builder, progress, prefix, where);
      continue;
    }
    const size_t size = marks[end] - marks[first];
    std::memcpy(builder.blockBytes.data() + builder.blockSize, block + marks[first], size);
    builder.blockSize += size;
    first = end;
  }
}

void flushBlock(BlockBuilder& builder, Progress& progress, Where where) {
  if (builder.blockSize == 0) raiseError(kErrorIllegalFunctionCall, where);
  if (builder.blocksWritten == std::numeric_limits<int16_t>::max())
    raiseError(kErrorOverflow, where);
  builder.blockBytes[builder.blockSize] = '\0';
  setRecordText(kNewBlockFileNumber, {builder.blockBytes.data(), builder.blockSize + 1}, where);
  ++builder.blocksWritten;
  writeRecord(kNewBlockFileNumber, builder.blocksWritten, where);
  builder.blockSize = 0;
  noteBlockWritten(progress, builder.blocksWritten, builder.firstPrefix);
  writeList(kNewIndexFileNumber, {builder.blocksWritten, builder.firstPrefix}, where);
}

}  // namespace telvorin
