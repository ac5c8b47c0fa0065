// Finding entries by their code or their text, reading the block file and
// writing nothing. A code goes through the index to the blocks of its
// prefixes only; a text is looked for in every block, by a byte search for
// the part of it that has one form, each find then matched on characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/places.h"
#include "store/block_store.h"
#include "store/find_key.h"

namespace telvorin {

struct FoundEntries {
  std::string lines;  // "565-0871,text" LF, the text as stored, in store order
  int32_t count = 0;
};

// The entries of file #1 that match any of the keys, each once. Code keys
// alone, with the index file there, go to the blocks of their prefixes: by
// a binary search in the file (index_search.h), or where the lines it reads
// are not in order, by the whole file where it describes every block. Else,
// and where a block read belies the index, the find reads every block. The
// index file, where it is there, is never written.
FoundEntries findEntries(BlockStore& store, const std::optional<Place>& indexFile,
                         const std::vector<FindKey>& keys);

}  // namespace telvorin
