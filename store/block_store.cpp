// Opening the block file and bringing its index into memory.
//
// Index file TELVORIN.CTR, as rebuildBlockIndex writes it: one line per block
// in block order, the block number, a comma, the block's first prefix (the
// prefix word of its first entry), CR LF; no blanks, no leading zeros,
// nothing after the last line:
//
//   1,1 CR LF
//   2,13 CR LF
//   3,565 CR LF
#include "store/block_store.h"

#include <algorithm>

#include "services/commit.h"
#include "services/conversions.h"
#include "services/files.h"

namespace telvorin {

namespace {

void countBlocks(BlockStore& store) {
  const int32_t length = fileLength(kBlockFileNumber);
  store.blockCount = static_cast<int16_t>(divideTruncating(length, kBlockSize));
  store.strayBytes = length >= 0 ? length % kBlockSize : 0;
  // A file too long for the 16-bit count can leave it negative: such a count
  // has no blocks to index.
  // Cleared and grown, not assigned: zeros by the block, not by the element.
  store.index.clear();
  store.index.resize(std::max<int>(store.blockCount, 0) + 1);
}

}  // namespace

void openBlockFile(BlockStore& store) {
  openFile(kBlockFileName, FileMode::random, kBlockFileNumber, kBlockSize);
  countBlocks(store);
}

void openBlockFileToRead(BlockStore& store, const Place& place) {
  openRecordsToReadAt(place, kBlockFileNumber, kBlockSize);
  countBlocks(store);
}

void indexBlockFile(BlockStore& store, bool rebuild) {
  if (rebuild) rebuildBlockIndex(store);
  closeFiles({kTextFileNumber});
  // A rebuilt index takes its name now: an update later in the run sets it
  // aside. The commit holds the end signals; the job has not begun, and the
  // index is none of the user's work, so they are let in again.
  commitPendingFiles();
  letEndSignalsIn();
  findStartBlocks(store);
}

// The last block below k is the largest j whose first prefix is below k: a
// running maximum over the prefixes, for every k at once.
void findStartBlocks(BlockStore& store) {
  std::vector<int16_t> lastBlockOf(kHighestPrefix + 1, 0);
  for (int j = 1; j <= store.blockCount; ++j) {
    const int prefix = std::max<int>(store.index[j], 0);
    if (prefix < kHighestPrefix) lastBlockOf[prefix] = static_cast<int16_t>(j);
  }
  store.startBlocks.assign(kHighestPrefix + 1, 1);
  int16_t below = 0;
  for (int k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    below = std::max(below, lastBlockOf[k - 1]);
    store.startBlocks[k] = std::max<int16_t>(below, 1);
  }
}

void loadBlockIndex(BlockStore& store) {
  openFile(kIndexFileName, FileMode::input, kTextFileNumber);
  while (!atEndOfFile(kTextFileNumber)) {
    const int16_t block = readListInteger(kTextFileNumber);
    const int16_t firstPrefix = readListInteger(kTextFileNumber);
    // A line for no block of the file is skipped; block 0 is the floor of
    // the export's downward walk and keeps its 0.
    if (block >= 1 && block <= store.blockCount) store.index[block] = firstPrefix;
  }
}

// An index restored beside another block file would send the exports to the
// wrong blocks, and the next update would make what they miss final.
// Every block is read, as a rebuild reads them, and each first prefix is
// held against the index as it comes: no second index of all blocks.
bool loadMatchingIndex(BlockStore& store) {
  loadBlockIndex(store);
  closeFiles({kTextFileNumber});
  bool matches = true;
  for (int n = 1; n <= store.blockCount; ++n) {
    readRecord(kBlockFileNumber, n);
    matches = matches && prefixWordAt(recordView(kBlockFileNumber).data()) == store.index[n];
  }
  return matches;
}

std::vector<int16_t> readFirstPrefixes(const BlockStore& store) {
  std::vector<int16_t> prefixes(store.index.size(), 0);
  for (int n = 1; n <= store.blockCount; ++n) {
    readRecord(kBlockFileNumber, n);
    prefixes[n] = prefixWordAt(recordView(kBlockFileNumber).data());
  }
  return prefixes;
}

void rebuildBlockIndex(BlockStore& store) {
  store.index = readFirstPrefixes(store);
  openFile(kIndexFileName, FileMode::output, kTextFileNumber);
  // The index is derived from the blocks: the stale one is worth no copy.
  replaceWithoutKeeping(kTextFileNumber);
  for (int n = 1; n <= store.blockCount; ++n) writeList(kTextFileNumber, {n, store.index[n]});
}

}  // namespace telvorin
