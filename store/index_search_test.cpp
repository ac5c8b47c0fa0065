/*
 * Runs the binary search over index files written for each case and compares the range of blocks
 * it returns with the expected one. Helpers build the text of the index, and one function writes
 * it, opens it, searches it and closes it again. The first test takes well-formed files and also
 * looks at the first prefixes left in the store; the second spoils files in one place each and
 * mostly expects no range.
 */
#include "store/index_search.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/files.h"
#include "tests/file_test_support.h"

namespace telvorin {
namespace {

// The index lines of blocks 1 on with these first prefixes.
std::string indexLines(const std::vector<int>& firstPrefixes) {
  std::string text;
  for (size_t block = 1; block <= firstPrefixes.size(); ++block)
    text += std::to_string(block) + "," + std::to_string(firstPrefixes[block - 1]) + "\r\n";
  return text;
}

// 2,997 blocks, three of each prefix 1 to 999: block b starts with
// 1 + (b - 1) / 3. Its index file is long enough to be halved.
std::vector<int> threeOfEachPrefix() {
  // As lines this makes 28,539 bytes, more than the 8,192 the search reads in one piece, so its
  // first probes are separate reads at offsets.
  std::vector<int> prefixes;
  for (int prefix = 1; prefix <= 999; ++prefix) prefixes.insert(prefixes.end(), 3, prefix);
  return prefixes;
}

struct SearchCase {
  const char* name;
  std::string file;
  // May differ from the number of lines in the file, which the search must notice.
  int16_t blockCount;
  PrefixRange prefixes;
  std::optional<std::pair<int32_t, int32_t>> blocks;  // none: not to be trusted
};

std::optional<std::pair<int32_t, int32_t>> searched(const SearchCase& c, BlockStore& store) {
  writeFileBytes(kIndexFileName, c.file);
  store.blockCount = c.blockCount;
  // One entry more than the blocks, as the search stores each first prefix at its block's number,
  // from 1.
  store.index.assign(c.blockCount + 1, 0);
  // Records of one byte, so that a record's number is its byte offset plus 1.
  openRecordsToReadAt(placeOf(kIndexFileName), kTextFileNumber, 1);
  const std::optional<BlockRange> range = searchIndexFile(store, c.prefixes);
  closeFiles({kTextFileNumber});
  if (!range) return std::nullopt;
  return std::pair{range->first, range->last};
}

using IndexSearchTest = ScratchDirectoryTest;

// The file of three lines has 18 bytes, too few to halve, so the walk from block 1 settles those
// cases alone.
TEST_F(IndexSearchTest, FindsTheBlocksAnExportOfThePrefixesWalks) {
  const std::vector<int> three = {1, 13, 565};
  const std::vector<int> each = threeOfEachPrefix();
  const struct {
    const char* name;
    std::vector<int> firstPrefixes;
    PrefixRange prefixes;
    std::pair<int32_t, int32_t> blocks;
  } cases[] = {
      {"a prefix's blocks and the one before", three, {565, 565}, {2, 3}},
      {"the first prefix", three, {1, 1}, {1, 1}},
      {"below every first prefix", three, {1, 9}, {1, 1}},
      {"inside a block, and the one before", three, {13, 13}, {1, 2}},
      {"after the last first prefix", three, {600, 999}, {3, 3}},
      {"one block", {-1}, {5, 5}, {1, 1}},
      {"halved down to a prefix", each, {565, 565}, {1692, 1695}},
      {"a run of prefixes", each, {500, 599}, {1497, 1797}},
      {"the lowest prefix", each, {1, 1}, {1, 3}},
      {"the highest prefix", each, {999, 999}, {2994, 2997}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockStore store;
    const auto blockCount = static_cast<int16_t>(c.firstPrefixes.size());
    EXPECT_EQ(searched({"", indexLines(c.firstPrefixes), blockCount, c.prefixes, {}}, store),
              c.blocks);
    // Only the range is compared: entries outside it may still be 0.
    for (int32_t block = c.blocks.first; block <= c.blocks.second; ++block)
      EXPECT_EQ(store.index[block], c.firstPrefixes[block - 1]) << block;
  }
}

// Where the lines read are not what the program writes, in order, the search
// gives nothing and the caller reads the whole file.
TEST_F(IndexSearchTest, TrustsOnlyLinesAsWrittenInOrderUpToTheLastBlock) {
  const std::vector<int> each = threeOfEachPrefix();
  const std::string written = indexLines(each);
  std::vector<int> swapped = each;
  // Blocks 1692 to 1694 now read 565, 565, 564, so the step to 1694 goes down.
  std::swap(swapped[1691], swapped[1693]);
  std::vector<int> farAway = each;
  // Block 11 should have 4. The first probe lands at block 1571, whose 524 is below 565, so the
  // halving goes up and block 11 is not read.
  farAway[10] = 900;
  std::string skipped = written;
  // Ten bytes are the whole line with its CR LF, so 1695 follows 1693.
  skipped.erase(skipped.find("1694,565\r\n"), 10);
  std::string blank = written;
  blank.replace(blank.find("1694,565"), 8, "1694, 565");
  // Cases that damage only the file's end search for prefix 1: the walk stops at block 2, and the
  // check of the last line alone can refuse them.
  const SearchCase cases[] = {
      {"empty", "", 3, {565, 565}, std::nullopt},
      {"fewer lines than blocks", "1,1\r\n2,13\r\n", 3, {565, 565}, std::nullopt},
      {"an empty line after the last", "1,1\r\n2,13\r\n3,565\r\n\r\n", 3, {1, 1}, std::nullopt},
      {"no CR LF after the last", "1,1\r\n2,13\r\n3,565", 3, {1, 1}, std::nullopt},
      {"LF alone", "1,1\n2,13\n3,565\n", 3, {565, 565}, std::nullopt},
      {"not from block 1", "2,1\r\n3,13\r\n", 3, {1, 1}, std::nullopt},
      {"a prefix that goes down", indexLines({1, 565, 13}), 3, {565, 565}, std::nullopt},
      {"a word too long for 16 bits", "1,1\r\n2,40000\r\n3,565\r\n", 3, {13, 13}, std::nullopt},
      {"prefixes swapped at the hit", indexLines(swapped), 2997, {565, 565}, std::nullopt},
      {"a line left out at the hit", skipped, 2997, {565, 565}, std::nullopt},
      {"a blank at the hit", blank, 2997, {565, 565}, std::nullopt},
      {"out of order far from the hit",
       indexLines(farAway),
       2997,
       {565, 565},
       std::pair{1692, 1695}},
      {"the last line is not the last block's", written, 2998, {565, 565}, std::nullopt},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    BlockStore store;
    // The store is not compared, since a search that gives nothing may have filled some entries
    // before it stopped.
    EXPECT_EQ(searched(c, store), c.blocks);
  }
}

}  // namespace
}  // namespace telvorin
