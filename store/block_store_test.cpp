#include "store/block_store.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/test_blocks.h"

namespace telvorin {
namespace {

std::vector<std::string> blocksStartingWith(const std::vector<int16_t>& firstPrefixes) {
  std::vector<std::string> blocks;
  for (const int16_t prefix : firstPrefixes) {
    blocks.push_back(packBlock({{prefix, suffixWordOf(1), "first"}, {999, 0, "last"}}));
  }
  return blocks;
}

// Ten blocks whose first prefixes are 10, 20, ... 100.
const std::vector<int16_t> kTenPrefixes = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
const std::string kTenIndexLines =
    "1,10\r\n2,20\r\n3,30\r\n4,40\r\n5,50\r\n6,60\r\n7,70\r\n8,80\r\n9,90\r\n10,100\r\n";
// Bytes after the last whole block that would index as block 11, prefix 77, if read.
std::string partialBlock(size_t length) {
  return blocksStartingWith({77})[0].substr(0, length);
}

struct RebuildCase {
  const char* name;
  std::vector<std::string> blocks;
  std::string trailing;
  std::vector<int16_t> index;
  std::string indexFile;
};

TEST_F(StoreTest, RebuildIndexesEveryWholeBlock) {
  std::vector<int16_t> tenIndex = {0};
  tenIndex.insert(tenIndex.end(), kTenPrefixes.begin(), kTenPrefixes.end());
  const RebuildCase cases[] = {
      {"empty block file", {}, "", {0}, ""},
      {"three blocks",
       blocksStartingWith({1, 13, 565}),
       "",
       {0, 1, 13, 565},
       "1,1\r\n2,13\r\n3,565\r\n"},
      {"partial block of 100", blocksStartingWith(kTenPrefixes), partialBlock(100), tenIndex,
       kTenIndexLines},
      {"partial block of 3000", blocksStartingWith(kTenPrefixes), partialBlock(3000), tenIndex,
       kTenIndexLines},
      {"block of blanks", {std::string(kBlockSize, ' ')}, "", {0, 8224}, "1,8224\r\n"},
      {"negative prefix", blocksStartingWith({-1}), "", {0, -1}, "1,-1\r\n"},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    closeFiles();
    std::filesystem::remove(kIndexFileName);
    screen = Screen{};
    store = BlockStore{};
    openStore(c.blocks, c.trailing);
    EXPECT_EQ(store.blockCount, static_cast<int16_t>(c.blocks.size()));
    EXPECT_EQ(store.index, c.index);
    EXPECT_EQ(readFileBytes(kIndexFileName), c.indexFile);
    EXPECT_EQ(rowText(screen, 12, 33, 14), "Just a minute!");
    EXPECT_EQ(cellAt(screen, 12, 33).attribute, 14);
    EXPECT_EQ(rowText(screen, 12, 47, 1), " ");
  }
}

TEST_F(StoreTest, OpenLeavesBlockFileOpenAndIndexFileClosed) {
  openStore(blocksStartingWith({4, 8}));
  EXPECT_EQ(recordView(kBlockFileNumber).size(), static_cast<size_t>(kBlockSize));
  EXPECT_EQ(errorNumberOf([] { openFile(kIndexFileName, FileMode::input, kTextFileNumber); }),
            kNoError);
  const auto files = directoryFiles();
  EXPECT_EQ(files.size(), 2u);  // the block file and the index file, nothing pending
  EXPECT_TRUE(files.contains(kIndexFileName));
}

// The rebuilt index is on disk before it takes its name: a failing sync
// leaves no index, which the next start rebuilds again.
TEST_F(StoreTest, ARebuiltIndexThatCannotBePutOnDiskTakesNoName) {
  setFaultPlan({SystemCall::sync, 1, EIO});
  EXPECT_EQ(errorNumberOf([&] { openStore(blocksStartingWith({4, 8})); }), 57);
  abandonFiles();
  undoAll();
  const auto files = directoryFiles();
  EXPECT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.contains(kBlockFileName));
}

// The commit of a rebuilt index holds the end signals; the job that follows
// must still be one that an end signal stops.
TEST_F(StoreTest, ARebuiltIndexLeavesTheEndSignalsLetIn) {
  openStore(blocksStartingWith({4, 8}));
  ASSERT_TRUE(directoryFiles().contains(kIndexFileName));
  sigset_t held;
  sigprocmask(SIG_BLOCK, nullptr, &held);
  EXPECT_FALSE(sigismember(&held, SIGTERM));
}

struct LoadCase {
  const char* name;
  std::string indexFile;
  bool kept;  // else rebuilt from the blocks
  int error;
};

// The index file is used only where the index it gives is the one the blocks
// give; any other is rebuilt as a missing one is, and the run notes it.
TEST_F(StoreTest, AnIndexFileIsUsedOnlyWhereItMatchesTheBlocks) {
  const std::string rebuilt = "1,1\r\n2,13\r\n3,565\r\n";
  const LoadCase cases[] = {
      {"as written", rebuilt, true, kNoError},
      {"no line end after the last line", "1,1\r\n2,13\r\n3,565", true, kNoError},
      {"blanks and line ends between items", " 1 , 1\r\n2\r\n13\r\n3,565\r\n", true, kNoError},
      {"lines for no block of the file", "0,7\r\n1,1\r\n2,13\r\n3,565\r\n4,9\r\n", true, kNoError},
      {"lines out of order", "3,565\r\n1,1\r\n2,13\r\n", true, kNoError},
      {"stale: the index of a larger store", "1,1\r\n2,5\r\n3,13\r\n4,565\r\n", false, kNoError},
      {"foreign: right count, wrong prefixes", "1,2\r\n2,14\r\n3,566\r\n", false, kNoError},
      {"short index", "1,1\r\n2,13\r\n", false, kNoError},
      {"zero length", "", false, kNoError},
      {"empty line after the last line", rebuilt + "\r\n", true, 62},
      {"prefix past 16 bits", "1,1\r\n2,99999\r\n3,565\r\n", true, 6},
  };
  const std::vector<std::string> blocks = blocksStartingWith({1, 13, 565});
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    closeFiles();
    clearMessagesLeft();
    screen = Screen{};
    store = BlockStore{};
    std::string bytes;
    for (const std::string& block : blocks) bytes += block;
    writeFileBytes(kBlockFileName, bytes);
    writeFileBytes(kIndexFileName, c.indexFile);
    // A kept index is not written again: its time stays as well as its bytes.
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(kIndexFileName, stamp);
    OwnFiles names;
    std::copy_n(kIndexFileName, kNameLength, names.slots[0].begin());
    names.lastIndex = 0;
    const int error = errorNumberOf([&] { openBlockStore(store, screen, names); });
    EXPECT_EQ(error, c.error);
    if (error == kNoError) {
      EXPECT_EQ(store.index, (std::vector<int16_t>{0, 1, 13, 565}));
      EXPECT_EQ(store.startBlocks[565], 2);
    }
    EXPECT_EQ(readFileBytes(kIndexFileName), c.kept ? c.indexFile : rebuilt);
    EXPECT_EQ(std::filesystem::last_write_time(kIndexFileName) == stamp, c.kept);
    EXPECT_EQ(rowText(screen, 12, 33, 14), c.kept ? std::string(14, ' ') : "Just a minute!");
    EXPECT_EQ(runState().messageLeft,
              c.kept ? ""
                     : "telvorin: the index file TELVORIN.CTR did not match TELVORIN.DAT, and "
                       "was rebuilt from its blocks.\n");
  }
}

// The start block of k is where a walk down from the last block stops: at the
// first block whose first prefix is below k. The table must agree with that
// walk for indexes in any order, as damaged or hand-made files give them.
TEST_F(StoreTest, StartBlocksAgreeWithTheDownwardWalkForAnyIndex) {
  const std::vector<std::vector<int16_t>> indexes = {
      {0},
      {0, 1, 13, 565},
      {0, 3, 3, 3, 999},
      {0, 565, 13, 1},
      {0, -5, 8224, 0, 998, 7},
      {0, 1000, 999, 998, -32768, 32767},
  };
  for (const std::vector<int16_t>& index : indexes) {
    store = BlockStore{static_cast<int16_t>(index.size() - 1), index, {}};
    findStartBlocks(store);
    for (int k = 1; k <= kHighestPrefix; ++k) {
      int j = store.blockCount;
      while (j > 0 && store.index[j] >= k) --j;
      ASSERT_EQ(store.startBlocks[k], std::max(j, 1))
          << "k " << k << ", blocks " << index.size() - 1;
    }
  }
}

}  // namespace
}  // namespace telvorin
