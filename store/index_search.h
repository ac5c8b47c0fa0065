// The blocks of a run of prefixes found in the index file without reading
// all of it: a binary search over its bytes, each probe a read at an offset
// and the first whole line after it, as one looks a word up in a sorted
// text file. Only the lines read are trusted, and only where they are index
// lines as the program writes them ("block,firstPrefix" CR LF), of blocks
// one after the other, whose first prefixes do not go down, and the file's
// last line is the last block's.
#pragma once

#include <cstdint>
#include <optional>

#include "store/block_store.h"

namespace telvorin {

struct PrefixRange {
  int lowest = 0;
  int highest = 0;
};

struct BlockRange {
  int32_t first = 0;
  int32_t last = 0;  // inclusive
};

// The blocks an export of the prefixes walks: from the last block whose
// first prefix is below the lowest (else block 1) on while the next block's
// is at most the highest. Reads the index file open as file #2 in records of
// one byte, and puts the first prefixes of the lines it reads in
// store.index. None where the lines read are not as described above.
std::optional<BlockRange> searchIndexFile(BlockStore& store, PrefixRange prefixes);

}  // namespace telvorin
