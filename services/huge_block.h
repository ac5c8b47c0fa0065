// Room for a large array written once from its start and read back: whole
// huge pages of 2 MB, asked of the system as such, so that filling it takes
// a page fault for each 2 MB and not one for each 4 KB. Where the system
// gives no huge page it is ordinary memory, touched page by page as ever.
// Not cleared: only the bytes written are read.
#pragma once

#include <cstddef>
#include <memory>

namespace telvorin {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

struct HugeBlock {
  std::unique_ptr<std::byte[]> storage;
  std::byte* start = nullptr;  // the first huge page
  size_t size = 0;             // whole huge pages
};

// At least size bytes.
HugeBlock makeHugeBlock(size_t size);

}  // namespace telvorin
