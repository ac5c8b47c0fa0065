// Finding entries by their code or their text, reading the block file and
// writing nothing. A code goes through the index to the blocks of its
// prefixes only; a text is looked for in every block, by a byte search for
// the part of it that has one form, each find then matched on characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/block_store.h"
#include "store/find_key.h"

namespace telvorin {

struct FoundEntries {
  std::string lines;  // "565-0871,text" LF, the text as stored, in store order
  int32_t count = 0;
};

// The entries of file #1 that match any of the keys, each once. With
// indexed set the store's index and start blocks are those the index file
// gave; a block read that the index does not describe sends the find to
// every block.
FoundEntries findEntries(const BlockStore& store, bool indexed, const std::vector<FindKey>& keys);

}  // namespace telvorin
