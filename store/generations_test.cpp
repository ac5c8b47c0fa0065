// The stores that complete updates replaced: TELVORIN.OLD and the four
// generations before it, each moved up one by the next update.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/new_store.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

const std::vector<std::string> kStoreLines = {"001-0001,A", "565-0871,T", "999-0000,Z"};

// The bytes an earlier generation n is planted with.
std::string plantedGeneration(int generation) {
  return "generation " + std::to_string(generation);
}

class GenerationsTest : public UpdateTest {};

// Each update puts the replaced store at generation 1 and moves only the files below the first
// free name. With 1, 2, 4 and 5 planted, 1 goes to 2 and 2 fills the gap at 3, while 4 and 5 stay.
// With all five planted there is no gap, so the fifth is lost.
TEST_F(GenerationsTest, EachUpdateMovesTheGenerationsUpToTheFirstFreeName) {
  struct Case {
    const char* title;
    std::vector<int> planted;
    // By generation 1 to 5: the planted one it holds afterwards, 0 for the
    // store the update replaced, -1 for none.
    std::vector<int> after;
  };
  const Case cases[] = {
      {"none before", {}, {0, -1, -1, -1, -1}},
      {"all five: the oldest goes", {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},
      {"a gap is filled, and none goes", {1, 2, 4, 5}, {0, 1, 2, 4, 5}},
      {"no TELVORIN.OLD: nothing moves", {2, 3}, {0, 2, 3, -1, -1}},
  };
  makeStore(kStoreLines);
  // Taken before any update: every case starts from these files, and their block file is what
  // generation 1 must hold byte for byte afterwards.
  const DirectoryFiles store = directoryFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    putDirectory(store);
    for (const int generation : c.planted) {
      writeFileBytes(generationName(generation), plantedGeneration(generation));
    }
    // The text differs from the stored T, so the new store cannot be mistaken for the replaced
    // one.
    writeFileBytes("TELVORIN.565", "565-0871,T2\r\n");
    startProgram();
    ASSERT_EQ(runUpdate(), UpdateOutcome::done);
    DirectoryFiles expected = withoutStore(directoryFiles());
    for (int generation = 1; generation <= kGenerations; ++generation) {
      const int held = c.after[generation - 1];
      const std::string name = generationName(generation);
      if (held < 0) continue;
      expected[name] = held == 0 ? store.at(kBlockFileName) : plantedGeneration(held);
    }
    DirectoryFiles found = directoryFiles();
    // The new store's own files are left out, as only what stands beside them is compared.
    found.erase(kBlockFileName);
    found.erase(kIndexFileName);
    EXPECT_EQ(summaryOf(found), summaryOf(expected));
  }
}

// A block file of zero bytes holds nothing worth a generation. If it were kept, it would take the
// place of TELVORIN.OLD and push the planted store up to generation 2, so both names are checked,
// and the backup name as well.
TEST_F(GenerationsTest, AnEmptyStoreBeingStartedIsNotKept) {
  writeFileBytes(kBlockFileName, "");
  writeFileBytes(kOldBlockFileName, plantedGeneration(1));
  writeFileBytes(kFullTextFileName, textOfLines(kStoreLines));
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  EXPECT_EQ(readFileBytes(kOldBlockFileName), plantedGeneration(1));
  EXPECT_FALSE(std::filesystem::exists(generationName(2)));
  EXPECT_FALSE(std::filesystem::exists(kBackupFileName));
}

// The commonest slip: a cut TELVORIN.TXT packed, then any update after it.
// The national store stays a generation back, and the first update says
// what went.
TEST_F(GenerationsTest, TwoUpdatesFromACutFileLeaveTheNationalStoreAGenerationBack) {
  moveToMemoryDirectory();
  std::ifstream file(TELVORIN_SOURCE_DIR "/data/national.sjis.txt", std::ios::binary);
  const std::string national{std::istreambuf_iterator<char>(file), {}};
  writeFileBytes(kBlockFileName, "");
  writeFileBytes(kFullTextFileName, national);
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  // Read before the cut file is packed, as the next update replaces this block file.
  const std::string nationalStore = readFileBytes(kBlockFileName);
  std::string cut;
  // Copies the first ten lines with their CR LF, so the national file must have at least that
  // many.
  for (size_t at = 0, lines = 0; lines < 10; ++lines) {
    const size_t end = national.find("\r\n", at) + 2;
    cut += national.substr(at, end - at);
    at = end;
  }
  writeFileBytes(kFullTextFileName, cut);
  startProgram();
  names = NameTable{};
  scanDirectory(names);
  // updateStore is called directly because runUpdate hands back only the outcome, and shrunkParts
  // is needed here. The name table is emptied and scanned again first, so that it shows the
  // directory as it is now.
  const UpdateResult result = updateStore(store, progress, names);
  ASSERT_EQ(result.outcome, UpdateOutcome::done);
  ASSERT_EQ(result.shrunkParts.size(), 1u);
  EXPECT_EQ(result.shrunkParts[0].before, 774);
  // The cut file has ten lines, yet 1 is expected, so for a full text the counts are not lines.
  EXPECT_EQ(result.shrunkParts[0].after, 1);
  writeFileBytes("TELVORIN.001", "001-0001,again\r\n");
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  // The second update moved the cut store to generation 1 and the national one to 2. Comparing
  // inside EXPECT_TRUE keeps a failure from printing both stores in full.
  EXPECT_TRUE(readFileBytes(generationName(2)) == nationalStore);
}

// Exactly half is not reported: of four entries, one left is named and two left are not.
TEST_F(GenerationsTest, APrefixFileOfFewerThanHalfItsEntriesIsNamed) {
  struct Case {
    const char* title;
    std::string file;
    size_t shrunk;
  };
  // Prefix 565 holds four entries.
  const Case cases[] = {
      {"one of four", "565-0871,T\r\n", 1},
      {"two of four is half", "565-0871,T\r\n565-0872,U\r\n", 0},
      {"more than before", "565-0871,T\r\n565-0872,U\r\n565-0873,V\r\n565-0874,W\r\n565-0875,X\r\n",
       0},
  };
  // The entry without suffix and with empty text counts as well, which makes four for prefix 565.
  makeStore({"001-0001,A", "565-0871,T", "565-0872,U", "565-0873,V", "565     ,", "999-0000,Z"});
  const DirectoryFiles store = directoryFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    putDirectory(store);
    writeFileBytes("TELVORIN.565", c.file);
    startProgram();
    names = NameTable{};
    scanDirectory(names);
    // The local store, a copy of the directory's files, hides the fixture's member of that name,
    // hence this->.
    const UpdateResult result = updateStore(this->store, progress, names);
    ASSERT_EQ(result.shrunkParts.size(), c.shrunk);
    // Without a shrunk part there is no element 0 to look at.
    if (c.shrunk == 0) continue;
    EXPECT_EQ(result.shrunkParts[0].fileName, "TELVORIN.565");
    EXPECT_EQ(result.shrunkParts[0].prefix, 565);
    EXPECT_EQ(result.shrunkParts[0].before, 4);
    EXPECT_EQ(result.shrunkParts[0].after, 1);
  }
}

}  // namespace
}  // namespace telvorin
