// The block file TELVORIN.DAT (block_format.h) and its index TELVORIN.CTR.
//
// Index file: one line per block, "block,firstPrefix" CR LF, in block order,
// nothing after the last line.
#pragma once

#include <cstdint>
#include <vector>

#include "services/places.h"
#include "store/block_format.h"

namespace telvorin {

// The prefixes an export can reach.
inline constexpr int kLowestPrefix = 1;
inline constexpr int kHighestPrefix = 999;
// Blocks read in one piece: few system calls, little memory.
inline constexpr int32_t kBlocksPerRead = 64;
inline constexpr int kBlockFileNumber = 1;
inline constexpr int kTextFileNumber = 2;
inline constexpr int kNewIndexFileNumber = 3;
inline constexpr int kNewBlockFileNumber = 4;

inline constexpr char kBlockFileName[] = "TELVORIN.DAT";
inline constexpr char kIndexFileName[] = "TELVORIN.CTR";
inline constexpr char kFullTextFileName[] = "TELVORIN.TXT";
inline constexpr char kBackupFileName[] = "TELVORIN.BAK";
// The store a complete update replaced: its block file, kept one step back.
inline constexpr char kOldBlockFileName[] = "TELVORIN.OLD";

struct BlockStore {
  int16_t blockCount = 0;
  // First prefix of block n at index n; index 0 stays 0, the floor of the
  // downward walk of an export.
  std::vector<int16_t> index;
  // For each prefix k of 1 to 999 (index k), the block its export starts
  // from: the last block whose first prefix is below k, else block 1.
  std::vector<int16_t> startBlocks;
  // The bytes past the last whole block: a file cut short or appended to.
  // They are never read.
  int32_t strayBytes = 0;
};

// Opens the block file as file #1 and counts its blocks.
void openBlockFile(BlockStore& store);
// openBlockFile of another block file, as file #1 all the same, for
// reading only: a missing one is error 53.
void openBlockFileToRead(BlockStore& store, const Place& place);
// Loads the index file; false when the index it gives is not the one the
// blocks give.
bool loadMatchingIndex(BlockStore& store);
// With rebuild set (there is no index file, or it does not match the
// blocks), fills the index from the blocks and writes the index file anew;
// else keeps the one loadMatchingIndex loaded. Then the start blocks.
void indexBlockFile(BlockStore& store, bool rebuild);
void loadBlockIndex(BlockStore& store);
// The first prefix of each block, at its number; index 0 stays 0.
std::vector<int16_t> readFirstPrefixes(const BlockStore& store);
void rebuildBlockIndex(BlockStore& store);
// Derives startBlocks from the index, whatever order its prefixes are in.
void findStartBlocks(BlockStore& store);

}  // namespace telvorin
