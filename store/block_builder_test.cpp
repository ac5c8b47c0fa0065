/*
 * Packs lines into a new block file and index file, then compares the bytes of both files, the
 * progress shown on the screen and the count of blocks with what the entry sizes call for. Entries
 * are made to an exact size, because the size alone decides where a block ends.
 */
#include "store/block_builder.h"

#include <gtest/gtest.h>

#include "services/files.h"
#include "tests/test_blocks.h"

namespace telvorin {
namespace {

constexpr char kBlocks[] = "NEW.DAT";
constexpr char kIndex[] = "NEW.CTR";

// A line whose entry is `size` bytes long.
std::string lineOfEntrySize(int prefix, int size) {
  // Room for nine characters and the terminating null, so the prefix may have three digits at
  // most.
  char code[10];
  std::snprintf(code, sizeof code, "%03d-0000,", prefix);
  return code + std::string(size - kEntryHeaderSize, 'x');
}

TestEntry entryOfSize(int16_t prefix, int size) {
  return {prefix, suffixWordOf(0), std::string(size - kEntryHeaderSize, 'x')};
}

class BlockBuilderTest : public StoreTest {
 protected:
  void pack(const std::vector<std::string>& lines) {
    // A fresh builder numbers the blocks of each case from 1 again.
    builder = BlockBuilder{};
    std::remove(kBlocks);
    openFile(kBlocks, FileMode::random, kNewBlockFileNumber, kBlockSize);
    openFile(kIndex, FileMode::output, kNewIndexFileNumber);
    for (const std::string& line : lines) {
      EntryWords words;
      ASSERT_TRUE(readEntryWords(line, words)) << line;
      addEntry(builder, progress, words, entryTextOf(line));
    }
    // addEntry writes a block only when the next entry does not fit, so the last one is still
    // unwritten here. With no lines at all this would raise an error.
    flushBlock(builder, progress);
    closeFiles();
    commitPendingFiles();
  }

  BlockBuilder builder;
};

TEST_F(BlockBuilderTest, BlockIsClosedWhenTheNextEntryLeavesNoRoomForTheTerminator) {
  // One byte must stay free for the terminator: 4090 and 5 make 4095 and share a block, while 4090
  // and 6 make 4096 and need two.
  const struct {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::vector<TestEntry>> blocks;
  } cases[] = {
      {"4090 then 6 bytes",
       {lineOfEntrySize(1, 4090), lineOfEntrySize(2, 6)},
       {{entryOfSize(1, 4090)}, {entryOfSize(2, 6)}}},
      {"4090 then 5 bytes, no padding",
       {lineOfEntrySize(1, 4090), lineOfEntrySize(2, 5)},
       {{entryOfSize(1, 4090), entryOfSize(2, 5)}}},
      {"a single entry", {lineOfEntrySize(7, 5)}, {{entryOfSize(7, 5)}}},
      {"the longest entry alone",
       {lineOfEntrySize(3, kMaxEntrySize), lineOfEntrySize(3, 5)},
       {{entryOfSize(3, kMaxEntrySize)}, {entryOfSize(3, 5)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack(c.lines);
    std::string blocks;
    std::string index;
    for (size_t n = 0; n < c.blocks.size(); ++n) {
      blocks += packBlock(c.blocks[n]);
      index += std::to_string(n + 1) + "," + std::to_string(c.blocks[n][0].prefix) + "\r\n";
    }
    EXPECT_EQ(readFileBytes(kBlocks), blocks);
    EXPECT_EQ(readFileBytes(kIndex), index);
  }
}

TEST_F(BlockBuilderTest, EveryBlockWrittenShowsItsNumberAndFirstPrefix) {
  std::vector<std::string> lines;
  // Two entries of 4000 bytes never share a block, so twelve lines give twelve blocks, and the
  // screen is left showing the last, with prefix 565.
  for (int n = 0; n < 11; ++n) lines.push_back(lineOfEntrySize(100 + n, 4000));
  lines.push_back(lineOfEntrySize(565, 4000));
  pack(lines);
  EXPECT_EQ(rowText(screen, 15, 12, 13), " 12   565/999");
  EXPECT_EQ(cellAt(screen, 15, 12).attribute, 3);
  EXPECT_EQ(builder.blocksWritten, 12);
}

TEST_F(BlockBuilderTest, FlushingWithoutEntriesRaisesIllegalFunctionCall) {
  // The check for entries comes before any file is touched, so no file needs to be open.
  EXPECT_EQ(errorNumberOf([&] { flushBlock(builder, progress); }), 5);
  EXPECT_EQ(builder.blocksWritten, 0);
}

}  // namespace
}  // namespace telvorin
