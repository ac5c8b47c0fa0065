#include "services/huge_block.h"

#include <cstdint>

#include "services/system.h"

namespace telvorin {

HugeBlock makeHugeBlock(size_t size) {
  HugeBlock block;
  block.size = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  // One huge page more, to start at a huge page's boundary.
  block.storage.reset(new std::byte[block.size + kHugePageSize]);
  const auto at = reinterpret_cast<uintptr_t>(block.storage.get());
  block.start = block.storage.get() + (kHugePageSize - at % kHugePageSize) % kHugePageSize;
  systemAdviseHugePages(block.start, block.size);
  return block;
}

}  // namespace telvorin
