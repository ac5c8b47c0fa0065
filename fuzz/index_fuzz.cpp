// Loading the block index from an arbitrary TELVORIN.CTR. The index lines are
// read a second time, pair by pair, straight through the list input, to tell
// which elements the load may set: only 1 to blockCount, never element 0.
// Only the errors of list input may come out. The search of a lookup in the
// same file raises nothing, and where the file is a whole index in order it
// gives the blocks an export walks.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/files.h"
#include "store/block_store.h"
#include "store/index_lines.h"
#include "store/index_search.h"

namespace telvorin {
namespace {

constexpr int16_t kBlockCounts[] = {0, 1, 3};

struct Loaded {
  std::vector<int16_t> index;
  int error = kNoError;
};

Loaded expectedIndex(int16_t blockCount) {
  Loaded expected{std::vector<int16_t>(blockCount + 1, 0)};
  openFile(kIndexFileName, FileMode::input, kTextFileNumber);
  expected.error = errorNumberOf([&] {
    while (!atEndOfFile(kTextFileNumber)) {
      const int16_t block = readListInteger(kTextFileNumber);
      const int16_t firstPrefix = readListInteger(kTextFileNumber);
      if (block >= 1 && block <= blockCount) expected.index[block] = firstPrefix;
    }
  });
  closeFiles({kTextFileNumber});
  return expected;
}

void checkLoad(int16_t blockCount) {
  BlockStore store;
  store.blockCount = blockCount;
  store.index.assign(blockCount + 1, 0);
  const int error = errorNumberOf([&] { loadBlockIndex(store); });
  closeFiles({kTextFileNumber});
  require(error == kNoError || error == kErrorOverflow || error == kErrorTypeMismatch ||
          error == kErrorInputPastEnd);
  const Loaded expected = expectedIndex(blockCount);
  require(store.blockCount == blockCount && store.index == expected.index &&
          error == expected.error);
}

// The blocks of the prefixes by the whole index, as an export walks them.
BlockRange walkedBlocks(const std::vector<int16_t>& index, PrefixRange prefixes) {
  BlockRange range{1, 1};
  for (int32_t block = 1; block < static_cast<int32_t>(index.size()); ++block) {
    if (index[block] < prefixes.lowest) range = {block, block};
  }
  while (range.last + 1 < static_cast<int32_t>(index.size()) &&
         index[range.last + 1] <= prefixes.highest)
    ++range.last;
  return range;
}

// The index file the program writes for the index.
std::string writtenLines(const std::vector<int16_t>& index) {
  std::string text;
  for (size_t block = 1; block < index.size(); ++block)
    text += std::to_string(block) + "," + std::to_string(index[block]) + "\r\n";
  return text;
}

void checkSearch(std::string_view file, int16_t blockCount, PrefixRange prefixes) {
  BlockStore store;
  store.blockCount = blockCount;
  store.index.assign(blockCount + 1, 0);
  std::optional<BlockRange> range;
  const int error = errorNumberOf([&] {
    openRecordsToReadAt(placeOf(kIndexFileName), kTextFileNumber, 1);
    range = searchIndexFile(store, prefixes);
  });
  closeFiles({kTextFileNumber});
  require(error == kNoError);
  std::optional<std::vector<int16_t>> whole;
  errorNumberOf([&] { whole = wholeIndexOf(readIndexLines(), blockCount); });
  closeFiles({kTextFileNumber});
  if (!whole || !std::is_sorted(whole->begin() + 1, whole->end())) return;
  // Any other form of the lines may send the lookup to the whole file.
  require(range.has_value() || file != writtenLines(*whole));
  if (!range) return;
  const BlockRange walked = walkedBlocks(*whole, prefixes);
  require(range->first == walked.first && range->last == walked.last);
  for (int32_t block = range->first; block <= range->last; ++block)
    require(store.index[block] == (*whole)[block]);
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const ScratchVisit visit;
  std::ofstream(kIndexFileName, std::ios::binary | std::ios::trunc)
      << std::string_view(reinterpret_cast<const char*>(data), size);
  for (const int16_t blockCount : kBlockCounts) checkLoad(blockCount);
  // As many blocks as the file has line ends: a whole index where it is one.
  // A lookup in a store of no blocks reads no index.
  const auto lines = static_cast<int16_t>(std::count(data, data + size, '\n'));
  if (lines > 0) {
    for (const PrefixRange prefixes : {PrefixRange{1, 1}, PrefixRange{13, 13}, PrefixRange{1, 999}})
      checkSearch({reinterpret_cast<const char*>(data), size}, lines, prefixes);
  }
  return 0;
}
