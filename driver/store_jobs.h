// The store's jobs as the run shows them: the store is opened, its index
// rebuilt when missing, with the wait shown meanwhile.
#pragma once

#include <cstdint>

#include "console/name_table.h"
#include "console/screen.h"
#include "store/block_store.h"

namespace telvorin {

// Opens the block file as file #1 and brings its index into memory: from
// the index file, or rebuilt from the blocks when the name table has none,
// with "Just a minute!" on the screen.
void openBlockStore(BlockStore& store, Screen& screen, int16_t lastIndex, const NameTable& names);

}  // namespace telvorin
