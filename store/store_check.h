// What --check finds wrong in a store, read whole and changed in nothing:
// blocks that do not decode, prefixes that go down, and an index that does
// not match its blocks or holds lines the start would not take.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/block_store.h"
#include "store/index_lines.h"

namespace telvorin {

enum class FindingKind : uint8_t {
  block,      // a block that does not decode, or a part block at the end
  order,      // prefixes that go down
  index,      // the index does not match the blocks
  indexLine,  // a line the start would refuse or skip
  leftover,   // what an interrupted run left behind
  textFiles,  // text files present
};

struct Finding {
  FindingKind kind;
  std::string text;
};

// The name of the kind at the head of its line: "block", "index-line".
std::string_view findingKindName(FindingKind kind);

// What a check carries from one block to the next.
struct BlockCheck {
  std::vector<int16_t> firstPrefixes{0};  // at each block's number, as the start reads them
  int lastPrefix = 0;                     // of the last entry of the blocks so far; 0 before
  std::vector<Finding> findings;
};

// Checks block n, the next after those checked so far.
void checkBlock(BlockCheck& check, int32_t n, std::span<const uint8_t> block);
// Checks every whole block of the block file open as #1.
void checkBlockFile(const BlockStore& store, BlockCheck& check);
// No block finding and no order finding: the blocks can be walked by their
// first prefixes.
bool blocksDecode(const BlockCheck& check);
// The index lines against the blocks' first prefixes; blockCount from
// the block file.
void checkIndexLines(const std::vector<IndexLine>& lines, const std::vector<int16_t>& firstPrefixes,
                     std::vector<Finding>& findings);

}  // namespace telvorin
