/*
 * Runs the text export against small block files built in each test and compares the files it
 * writes byte for byte. The fixture's exportOf exports one prefix through a file of its own and
 * counts the blocks read, while the list and full exports are called directly and then closed and
 * committed. Output takes its final name only at the commit, so a test commits before it reads a
 * file. Other tests cover damaged blocks, failing system calls and the making of file names.
 */
#include "store/export.h"

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "services/files.h"
#include "services/system.h"
#include "tests/test_blocks.h"

namespace telvorin {
namespace {

constexpr char kExportFileName[] = "EXPORT.TXT";

class ExportTest : public StoreTest {
 protected:
  // Must lie beyond the blocks of every test's store, so that the first block an export reads is
  // never already in the buffer.
  static constexpr int32_t kUnvisitedRecord = 30000;

  // The lines exportPrefix writes for k, and the number of blocks it reads.
  std::string exportOf(int16_t k, int* blocksRead = nullptr) {
    openFile(kExportFileName, FileMode::output, kTextFileNumber);
    // A record that no export visits in the buffer: every block the export
    // visits then changes the buffer's generation once.
    readRecord(kBlockFileNumber, kUnvisitedRecord);
    // Taken after the extra read above, so that read is not counted.
    const uint64_t before = recordGeneration(kBlockFileNumber);
    exportPrefix(store, progress, k);
    const uint64_t after = recordGeneration(kBlockFileNumber);
    if (blocksRead != nullptr) *blocksRead = static_cast<int>(after - before);
    // Closing comes before the commit, and the commit before the read by name. An error raised in
    // exportPrefix skips all three and leaves the file open for the caller to close.
    closeFiles({kTextFileNumber});
    commitPendingFiles();
    return readFileBytes(kExportFileName);
  }

  // The text files an export has made: every file but the block and index files.
  std::map<std::string, std::string> textFiles() {
    // The whole directory is compared, so a file too many fails a test just as a missing one does.
    auto files = directoryFiles();
    files.erase(kBlockFileName);
    files.erase(kIndexFileName);
    return files;
  }
};

// First prefixes 3, 5, 10, 20, 20, 40: the entries of 20 begin at the end of
// block 3 and end in block 5; those of 5 begin at byte 1 of block 2.
const std::vector<std::string> kSixBlocks = {
    packBlock({{3, suffixWordOf(1), "a3"}, {3, suffixWordOf(2), "b3"}}),
    packBlock({{5, suffixWordOf(10), "a5"}, {5, suffixWordOf(11), "b5"}}),
    packBlock({{10, suffixWordOf(100), "a10"},
               {20, suffixWordOf(1), "p20-1"},
               {20, suffixWordOf(2), "p20-2"}}),
    packBlock({{20, suffixWordOf(3), "p20-3"}}),
    packBlock({{20, suffixWordOf(4), "p20-4"}, {30, 0, "a30"}}),
    packBlock({{40, suffixWordOf(5), "a40"}}),
};

struct WalkCase {
  int16_t k;
  std::string lines;
  // Two columns wide, with a blank before a single digit.
  std::string lastBlockShown;
  int blocksRead;
};

TEST_F(ExportTest, ReadsFromTheStartBlockWhileBlocksMayHoldThePrefix) {
  openStore(kSixBlocks);
  // For 20 the walk starts at block 3, whose first prefix 10 is the last below 20, and goes on
  // through 4 and 5 until block 6 begins with 40: three reads. For 5 it starts at block 1, though
  // that holds only entries of 3, because entries of 5 could begin there.
  const WalkCase cases[] = {
      {1, "", " 1", 1},  // below block 1: block 2 is not read
      {3, "003-0001,a3\r\n003-0002,b3\r\n", " 1", 1},
      {5, "005-0010,a5\r\n005-0011,b5\r\n", " 2", 2},
      {20, "020-0001,p20-1\r\n020-0002,p20-2\r\n020-0003,p20-3\r\n020-0004,p20-4\r\n", " 5", 3},
      {30, "030     ,a30\r\n", " 5", 1},
      {40, "040-0005,a40\r\n", " 6", 2},
      {50, "", " 6", 1},  // above every first prefix: only the last block
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.k);
    int blocksRead = 0;
    EXPECT_EQ(exportOf(c.k, &blocksRead), c.lines);
    EXPECT_EQ(blocksRead, c.blocksRead);
    // The blank after the number shows that nothing else was written behind it.
    EXPECT_EQ(rowText(screen, 15, 6, 3), c.lastBlockShown + " ");
    EXPECT_EQ(cellAt(screen, 15, 7).attribute, 3);
  }
}

struct LineCase {
  const char* name;
  TestEntry entry;
  std::string line;
};

TEST_F(ExportTest, WritesOneTextLinePerEntry) {
  // Header, text and one terminator byte fill the block exactly. The text is also far above the 32
  // bytes that are copied as one fixed piece, so this row takes the copy by length.
  const std::string longText(kBlockSize - kEntryHeaderSize - 1, 'L');
  // The suffix is stored with its bits inverted, so 0xFFFF shows as 0000 while a stored 0 means no
  // suffix. Stored word 1 gives 65534, more than four digits hold: its 65 thousands become the
  // character '0' + 65, which is 'q', followed by 534. The Shift-JIS row ends in byte 1A to show
  // that the text goes out unchanged.
  const LineCase cases[] = {
      {"suffix", {565, suffixWordOf(871), "T"}, "565-0871,T\r\n"},
      {"no suffix", {7, 0, "x"}, "007     ,x\r\n"},
      {"suffix 0000", {565, 0xFFFF, "z"}, "565-0000,z\r\n"},
      {"stored word 1", {565, 1, "q"}, "565-q534,q\r\n"},
      {"empty text", {565, suffixWordOf(871), ""}, "565-0871,\r\n"},
      {"Shift-JIS text",
       {999, suffixWordOf(9999), "\x91\xe5\x8d\xe3 \x1a"},
       "999-9999,\x91\xe5\x8d\xe3 \x1a\r\n"},
      {"text filling the block", {12, suffixWordOf(34), longText}, "012-0034," + longText + "\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row packs a block file of its own, so the files of the row before are closed first.
    closeFiles();
    openStore({packBlock({c.entry})});
    EXPECT_EQ(exportOf(c.entry.prefix), c.line);
  }
}

TEST_F(ExportTest, FindsEntryMarksOnly) {
  // Prefix 256 is stored 00 01 and suffix 0254 as 01 FF: the entry holds the
  // bytes 00 01 01, an entry mark and the prefix word of 257.
  openStore({packBlock({{256, suffixWordOf(254), "A"}, {257, suffixWordOf(1), "B"}})});
  EXPECT_EQ(exportOf(256), "256-0254,A\r\n");
  // A plain search for those bytes would stop at byte 1 of the block, inside the header of 256,
  // and give a second line.
  EXPECT_EQ(exportOf(257), "257-0001,B\r\n");
}

TEST_F(ExportTest, TakesEveryRunOfThePrefixInABlock) {
  // The runs go 5, 6, 5 and so do not ascend; the walk must look on past the first run of 5
  // instead of leaving the block.
  openStore({packBlock({{5, suffixWordOf(1), "a"}, {6, 0, "b"}, {5, suffixWordOf(2), "c"}})});
  EXPECT_EQ(exportOf(5), "005-0001,a\r\n005-0002,c\r\n");
  EXPECT_EQ(exportOf(6), "006     ,b\r\n");
}

struct DamagedCase {
  const char* name;
  std::string block;
  int16_t k;
  std::string lines;
  int error;
};

TEST_F(ExportTest, DamagedBlocks) {
  // The text of 5 ends where the entry of 6 begins, so it is whole; the text of 6 has nothing to
  // end it. The same block therefore exports 5 without error and raises 5 for prefix 6.
  const std::string unterminated = packBlock({{5, suffixWordOf(1), "a"}, {6, 0, "b"}}, false);
  // The last entry mark lies 3 bytes before the block end: its suffix word is cut off.
  const std::string cutHeader =
      packEntries({{5, suffixWordOf(1), std::string(kBlockSize - kEntryHeaderSize - 3, 'x')}}) +
      std::string("\0\x06\0", 3);
  // A block of blanks holds no entry mark, so it counts as having no entries and raises nothing.
  const DamagedCase cases[] = {
      {"no terminator, entry before", unterminated, 5, "005-0001,a\r\n", kNoError},
      {"no terminator, last entry", unterminated, 6, "", 5},
      {"header cut by the block end", cutHeader, 6, "", 5},
      {"block of blanks", std::string(kBlockSize, ' '), 5, "", kNoError},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Also closes the text file that an error in the row before left open.
    closeFiles();
    openStore({c.block});
    std::string lines;
    // When exportOf raises, the assignment never happens and lines stays empty, as the failing
    // rows expect.
    EXPECT_EQ(errorNumberOf([&] { lines = exportOf(c.k); }), c.error);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ExportTest, EmptyBlockFileReadsBlockOneAsZeros) {
  // With no blocks the walk still starts at block 1, finds no entries there and ends, since 1 is
  // not below the block count of 0.
  openStore({});
  int blocksRead = 0;
  EXPECT_EQ(exportOf(1, &blocksRead), "");
  EXPECT_EQ(blocksRead, 1);
  EXPECT_EQ(rowText(screen, 15, 6, 2), " 1");
}

TEST_F(ExportTest, FullExportWritesEveryPrefixInOrder) {
  openStore(kSixBlocks);
  exportAll(store, progress);
  // exportAll leaves its file open, so it is closed here before the commit.
  closeFiles();
  commitPendingFiles();
  EXPECT_EQ(readFileBytes(kFullTextFileName),
            "003-0001,a3\r\n003-0002,b3\r\n005-0010,a5\r\n005-0011,b5\r\n010-0100,a10\r\n"
            "020-0001,p20-1\r\n020-0002,p20-2\r\n020-0003,p20-3\r\n020-0004,p20-4\r\n"
            "030     ,a30\r\n040-0005,a40\r\n");
  // The last prefix shown is 999. Its walk starts at block 6, whose first prefix 40 is below it,
  // and there is no later block to read.
  EXPECT_EQ(rowText(screen, 15, 1, 8), " 999  6 ");
  EXPECT_EQ(cellAt(screen, 15, 1).attribute, 3);
}

struct ListCase {
  const char* selection;
  std::map<std::string, std::string> files;
  int error;
};

TEST_F(ExportTest, ListExportWritesOneFilePerValidItem) {
  const std::string lines565 = "565-0871,a\r\n565-0872,b\r\n";
  // Only the last three characters of an item count: 1000 becomes 000 and is skipped, 5650 becomes
  // 650, and 565-0871 becomes 871, which has no entries but still gets an empty file. A prefix
  // listed twice is written twice under one name. 9E9 is too large for 16 bits and raises 6 before
  // any file is opened.
  const ListCase cases[] = {
      {"565,abc,0,1000,5650,565-0871",
       {{"TELVORIN.565", lines565}, {"TELVORIN.650", "650     ,c\r\n"}, {"TELVORIN.871", ""}},
       kNoError},
      {"565,,565", {{"TELVORIN.565", lines565}}, kNoError},
      {"abc,0,-5,1000,", {}, kNoError},
      {"9E9", {}, 6},
  };
  openStore(
      {packBlock({{565, suffixWordOf(871), "a"}, {565, suffixWordOf(872), "b"}, {650, 0, "c"}})});
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.selection);
    EXPECT_EQ(errorNumberOf([&] { exportList(store, progress, c.selection); }), c.error);
    closeFiles({kTextFileNumber});
    commitPendingFiles();
    clearUndoPaths();
    EXPECT_EQ(textFiles(), c.files);
    // The rows share one directory, so each removes its files for the next row's comparison.
    for (const auto& [name, bytes] : c.files) std::filesystem::remove(name);
  }
}

struct ListFaultCase {
  const char* name;
  FaultPlan plan;
  int error;
};

// The user's edited files are replaced only once every file of the list is
// written and on disk, and a commit that fails gives them back.
TEST_F(ExportTest, AListExportThatFailsLeavesEveryFileAsItWas) {
  const std::string block = packBlock({{100, suffixWordOf(1), "new"},
                                       {565, suffixWordOf(2), "new"},
                                       {999, suffixWordOf(3), "new"}});
  const std::map<std::string, std::string> edited = {{"TELVORIN.565", "565-0002,edited\r\n"},
                                                     {"TELVORIN.100", "100-0001,edited\r\n"},
                                                     {"TELVORIN.999", "999-0003,edited\r\n"}};
  // The number in a plan says which call of that kind fails. With three files listed, the third
  // sync belongs to the last file and the fourth to the directory. When the second rename is
  // refused one file already has its new contents, so the old ones must be put back.
  const ListFaultCase cases[] = {
      {"disk full on the third file", {SystemCall::write, 3, ENOSPC}, 61},
      {"third file not put on disk", {SystemCall::sync, 3, EIO}, 57},
      {"second rename refused", {SystemCall::rename, 2, EACCES}, 5},
      {"directory not put on disk", {SystemCall::sync, 4, EIO}, 57},
  };
  for (const ListFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    openStore({block});
    for (const auto& [name, bytes] : edited) writeFileBytes(name, bytes);
    clearFaultPlan();
    // Set only once the store and the edited files stand, so that the fault strikes the export or
    // its commit and not the preparation.
    setFaultPlan(c.plan);
    // The export and the commit share one call, because a fault may strike in either.
    EXPECT_EQ(errorNumberOf([&] {
                exportList(store, progress, "565,100,999");
                commitPendingFiles();
              }),
              c.error);
    clearFaultPlan();
    abandonRun();
    // Compared after the run is abandoned, so an unfinished output file left behind would fail the
    // row too.
    EXPECT_EQ(textFiles(), edited);
  }
}

TEST(PrefixFileName, ThreeDigitsWithLeadingZeros) {
  // The sign is dropped and the last three digits are kept. -32768 becomes 32768, which 16 bits
  // cannot hold, so the function widens to int before it takes the absolute value, and the name
  // ends in 768.
  const std::pair<int16_t, const char*> cases[] = {
      {1, "TELVORIN.001"},    {45, "TELVORIN.045"},     {100, "TELVORIN.100"},
      {999, "TELVORIN.999"},  {0, "TELVORIN.000"},      {-5, "TELVORIN.005"},
      {1234, "TELVORIN.234"}, {-32768, "TELVORIN.768"}, {32767, "TELVORIN.767"}};
  for (const auto& [prefix, name] : cases) EXPECT_EQ(prefixFileName(prefix), name) << prefix;
}

}  // namespace
}  // namespace telvorin
