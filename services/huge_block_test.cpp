#include "services/huge_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace telvorin {
namespace {

// Whole huge pages from a huge page's boundary, every byte of them ours.
TEST(HugeBlockTest, StartsAtAHugePageAndHoldsWholeOnes) {
  const struct {
    size_t asked;
    size_t size;
  } cases[] = {
      {1, kHugePageSize},
      {kHugePageSize, kHugePageSize},
      {kHugePageSize + 1, 2 * kHugePageSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const HugeBlock block = makeHugeBlock(c.asked);
    EXPECT_EQ(block.size, c.size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.start) % kHugePageSize, 0u);
    EXPECT_GE(block.start, block.storage.get());
    EXPECT_LT(block.start, block.storage.get() + kHugePageSize);
    std::memset(block.start, 0x5A, block.size);
  }
}

}  // namespace
}  // namespace telvorin
