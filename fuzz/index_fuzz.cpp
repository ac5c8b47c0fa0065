// Loading the block index from an arbitrary TELVORIN.CTR. The index lines are
// read a second time, pair by pair, straight through the list input, to tell
// which elements the load may set: only 1 to blockCount, never element 0.
// Only the errors of list input may come out.
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/files.h"
#include "store/block_store.h"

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

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const ScratchVisit visit;
  std::ofstream(kIndexFileName, std::ios::binary | std::ios::trunc)
      << std::string_view(reinterpret_cast<const char*>(data), size);
  for (const int16_t blockCount : kBlockCounts) checkLoad(blockCount);
  return 0;
}
