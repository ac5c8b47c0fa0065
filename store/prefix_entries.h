// The entries of one prefix out of the store, and back into its prefix text
// file, for the changes of a month.
#pragma once

#include <cstdint>
#include <vector>

#include "store/block_store.h"
#include "store/difference_apply.h"
#include "store/progress.h"

namespace telvorin {

// The entries of prefix k in file #1, in stored order.
std::vector<PrefixEntry> readPrefixEntries(const BlockStore& store, Progress& progress, int16_t k);
// Writes them as the text lines of TELVORIN.nnn (file #2, closed after);
// the file takes its name with the commit of pending files.
void writePrefixEntries(int16_t k, const std::vector<PrefixEntry>& entries);

}  // namespace telvorin
