/*
 * Checks the table of own files by making entries in a scratch directory, scanning it and
 * comparing what lookups and walks then give with what was made. The scan takes a snapshot, so a
 * test that changes the directory must scan again before the table shows it. Names are classified
 * without any table in one test of plain strings. The last two tests make more matching names than
 * the table has slots, to see which are kept.
 */
#include "store/own_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/system.h"
#include "tests/test_support.h"

namespace telvorin {
namespace {

class OwnFilesTest : public ScratchDirectoryTest {
 protected:
  // A name ending in '/' is made as a directory.
  static void makeEntries(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name.ends_with('/'))
        std::filesystem::create_directory(name.substr(0, name.size() - 1));
      else
        std::ofstream(name) << "x";
    }
  }
};

// Gives all 12 bytes of a slot, NULs included, where nameAt would stop at the first NUL and hide
// what follows the name.
std::string slotText(const OwnFiles& table, int index) {
  return std::string(table.slots[index].data(), kNameLength);
}

TEST_F(OwnFilesTest, ListsOnlyTheProgramsShortNames) {
  // lastIndex is the number of names listed less one, so it also counts listed names that found
  // leaves out: TELVORIN alone takes slot 0 and gives 0, though found is empty.
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    int16_t lastIndex;
    std::vector<std::string> found;
    std::vector<std::string> notFound;
  };
  // The longer names guard against a cut to 12 bytes: TELVORIN.DATA would then pass for
  // TELVORIN.DAT. Looking up TELVORIN.TXT~, 13 bytes long, must fail on its length for the same
  // reason.
  const std::vector<Case> cases = {
      {"no files", {}, -1, {}, {"TELVORIN.DAT"}},
      {"only the block file", {"TELVORIN.DAT"}, 0, {"TELVORIN.DAT"}, {"TELVORIN.CTR"}},
      {"no extension", {"TELVORIN"}, 0, {}, {"TELVORIN.DAT", "TELVORIN.   "}},
      {"short extensions", {"TELVORIN.DA", "TELVORIN.1"}, 1, {}, {"TELVORIN.DAT", "TELVORIN.100"}},
      {"lower case", {"telvorin.dat", "TELVORIN.dat"}, 0, {}, {"TELVORIN.DAT", "telvorin.dat"}},
      {"subdirectory", {"TELVORIN.TXT/"}, -1, {}, {"TELVORIN.TXT"}},
      {"longer names",
       {"TELVORIN.TXT~", "TELVORIN.565.orig", "TELVORIN.TXT.new", "TELVORIN.DATA", "TELVORINX.DAT"},
       -1,
       {},
       {"TELVORIN.TXT", "TELVORIN.565", "TELVORIN.DAT", "TELVORIN.TXT~"}},
      {"the program's files among others",
       {"TELVORIN.DAT", "TELVORIN.CTR", "TELVORIN.001", "OTHER.DAT", "TELVORIN.TXT.new"},
       2,
       {"TELVORIN.DAT", "TELVORIN.CTR", "TELVORIN.001"},
       {"TELVORIN.TXT", "TELVORIN.002", "OTHER.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scratch directory is left before it is removed and made again, so that no case runs in a
    // deleted directory or sees the entries of the one before.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directory(directory_);
    std::filesystem::current_path(directory_);
    makeEntries(c.entries);

    OwnFiles table;
    scanOwnFiles(table);
    EXPECT_EQ(table.lastIndex, c.lastIndex);
    for (const std::string& name : c.found) EXPECT_TRUE(hasName(table, name)) << name;
    for (const std::string& name : c.notFound) EXPECT_FALSE(hasName(table, name)) << name;
  }
}

TEST(OwnFileNamesTest, NamesAreToldApart) {
  struct Case {
    std::string_view name;
    bool own;
    bool text;
    int16_t prefix;
  };
  // Prefix 0 means no prefix, so TELVORIN.000, whose digits do add up to 0, is no text file.
  // TELVORIN.01 and TELVORIN.0001 fail on length, 11 and 13 bytes, and TELVORIN.5A5 at its first
  // character that is no digit.
  const Case cases[] = {
      {"TELVORIN.DAT", true, false, 0},  {"TELVORIN.CTR", true, false, 0},
      {"TELVORIN.BAK", true, false, 0},  {"TELVORIN.TXT", true, true, 0},
      {"TELVORIN.001", true, true, 1},   {"TELVORIN.999", true, true, 999},
      {"TELVORIN.000", false, false, 0}, {"TELVORIN.OLD", false, false, 0},
      {"TELVORIN.01", false, false, 0},  {"TELVORIN.0001", false, false, 0},
      {"TELVORIN.5A5", false, false, 0}, {"telvorin.565", false, false, 0},
      {"TELVORIN_565", false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isOwnFileName(c.name), c.own) << c.name;
    EXPECT_EQ(isTextFileName(c.name), c.text) << c.name;
    EXPECT_EQ(prefixOfFileName(c.name), c.prefix) << c.name;
  }
}

// The one walk: own files in table order, their prefixes ascending, and
// every name of the stem (also those too long for a slot) in byte order.
TEST_F(OwnFilesTest, WalksGiveTheOwnFilesAndTheStemsNames) {
  // TELVORIN.X fits a slot but is not an own file, so the walk passes over it while the list by
  // stem has it. The two names too long for a slot reach that list through unlisted alone, and
  // OTHER.565 reaches neither.
  makeEntries({"TELVORIN.565", "TELVORIN.TXT.new", "TELVORIN.007", "TELVORIN.X", "TELVORIN.DAT",
               "TELVORIN.CTR.old", "OTHER.565"});
  OwnFiles table;
  std::vector<std::string> unlisted;
  scanOwnFiles(table, unlisted);
  std::vector<std::string_view> own;
  OwnFileWalk walk{table};
  for (std::string_view name; nextOwnFile(walk, name);) own.push_back(name);
  // Table order follows the directory's order, which is not fixed, so the names are sorted before
  // they are compared. They are views into the table's slots and hold only as long as it does.
  std::sort(own.begin(), own.end());
  EXPECT_EQ(own, (std::vector<std::string_view>{"TELVORIN.007", "TELVORIN.565", "TELVORIN.DAT"}));
  EXPECT_EQ(textFilePrefixes(table), (std::vector<int16_t>{7, 565}));
  EXPECT_EQ(namesWithOwnStem(table, unlisted),
            (std::vector<std::string>{"TELVORIN.007", "TELVORIN.565", "TELVORIN.CTR.old",
                                      "TELVORIN.DAT", "TELVORIN.TXT.new", "TELVORIN.X"}));
}

// An empty table would pass for a directory without TELVORIN.DAT.
TEST_F(OwnFilesTest, DirectoryThatCannotBeReadIsARunTimeError) {
  makeEntries({"TELVORIN.DAT"});
  // The error number depends on the cause: a failed read gives 57, a refused permission 75.
  for (const auto& [errnoValue, number] : {std::pair{EIO, 57}, std::pair{EACCES, 75}}) {
    setFaultPlan({SystemCall::directory, 1, errnoValue});
    EXPECT_EQ(errorNumberOf([] {
                OwnFiles table;
                scanOwnFiles(table);
              }),
              number);
    clearFaultPlan();
  }
}

TEST_F(OwnFilesTest, SlotsHoldTheNameThenNuls) {
  makeEntries({"TELVORIN.DAT"});
  OwnFiles table;
  // The filler shows which bytes the scan writes. A listed name replaces its whole slot, so the 10
  // bytes of TELVORIN.1 are followed by two NULs, while slot 1, beyond lastIndex, keeps its
  // filler.
  table.slots[0].fill('#');
  scanOwnFiles(table);
  ASSERT_EQ(table.lastIndex, 0);
  EXPECT_EQ(slotText(table, 0), "TELVORIN.DAT");

  std::filesystem::remove("TELVORIN.DAT");
  makeEntries({"TELVORIN.1"});
  table.slots[0].fill('#');
  table.slots[1].fill('#');
  scanOwnFiles(table);
  ASSERT_EQ(table.lastIndex, 0);
  // The length is given because a string made from the literal alone would end at the first NUL.
  EXPECT_EQ(slotText(table, 0), std::string("TELVORIN.1\0\0", kNameLength));
  EXPECT_EQ(slotText(table, 1), std::string(kNameLength, '#'));
}

TEST_F(OwnFilesTest, ALinkToAFileIsListedAndTheScanIsNotRedone) {
  makeEntries({"data"});
  std::filesystem::create_symlink("data", "TELVORIN.DAT");
  OwnFiles table;
  scanOwnFiles(table);
  // Made after the scan, so the lookup must miss it although the file is there.
  makeEntries({"TELVORIN.CTR"});
  EXPECT_TRUE(hasName(table, "TELVORIN.DAT"));
  EXPECT_FALSE(hasName(table, "TELVORIN.CTR"));
  // Slot 0 still holds TELVORIN.DAT here; a negative lastIndex alone must keep the lookup from
  // reaching it.
  for (const int16_t below : {-1, -7}) {
    table.lastIndex = below;
    EXPECT_FALSE(hasName(table, "TELVORIN.DAT")) << below;
  }
}

TEST_F(OwnFilesTest, NamesBeyondTheTableAreDropped) {
  std::vector<std::string> names;
  // Adding 1000 and dropping the first digit keeps leading zeros: 7 becomes 1007, then 007. With
  // A00 to A99 and B00 to B99 this makes 1,200 names for 1,166 slots, so 34 find no place.
  for (int i = 0; i < 1000; ++i) names.push_back("TELVORIN." + std::to_string(1000 + i).substr(1));
  for (const char* letter : {"A", "B"})
    for (int i = 0; i < 100; ++i)
      names.push_back("TELVORIN." + (letter + std::to_string(100 + i).substr(1)));
  makeEntries(names);

  OwnFiles table;
  scanOwnFiles(table);
  ASSERT_EQ(table.lastIndex, kNameSlots - 1);
  int found = 0;
  for (const std::string& name : names) found += hasName(table, name);
  EXPECT_EQ(found, kNameSlots);
  // A lastIndex past the array must be cut to the last slot. The name looked up was never made, so
  // the search runs to its very end instead of stopping at a match.
  table.lastIndex = kNameSlots + 100;
  EXPECT_FALSE(hasName(table, "TELVORIN.XYZ"));
}

// Strangers beyond the table never push out a file the program looks up.
TEST_F(OwnFilesTest, TheProgramsOwnFilesAreKeptBeforeStrangers) {
  // 26 x 26 x 3 gives 2,028 names, more than the slots hold. Their last letter is A, B or C, so
  // none of them is one of the own names made below.
  std::vector<std::string> strangers;
  for (char first = 'A'; first <= 'Z'; ++first)
    for (char second = 'A'; second <= 'Z'; ++second)
      for (char third : {'A', 'B', 'C'})
        strangers.push_back(std::string("TELVORIN.") + first + second + third);
  makeEntries(strangers);
  const std::vector<std::string> own = {"TELVORIN.DAT", "TELVORIN.CTR", "TELVORIN.TXT",
                                        "TELVORIN.BAK", "TELVORIN.001", "TELVORIN.999"};
  makeEntries(own);

  OwnFiles table;
  scanOwnFiles(table);
  ASSERT_EQ(table.lastIndex, kNameSlots - 1);
  for (const std::string& name : own) EXPECT_TRUE(hasName(table, name)) << name;
}

}  // namespace
}  // namespace telvorin
