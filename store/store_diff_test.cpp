/*
 * Checks that comparing a block store with the text files beside it reports the changes an update
 * would make. A test builds a store, from text lines through makeStore or from packed blocks
 * through openStore, writes text files and calls diffNow; summaryOf then flattens the StoreDiff
 * into one string, so that a single comparison covers prefixes, lines, their order and the totals.
 * The expected string is written by hand, computed from whole prefixes in memory, or taken from
 * comparing the updated store with the block file it replaced. Text files must be written before
 * diffNow, which scans for them, and startProgram comes between runUpdate and the next use of the
 * store.
 */
#include "store/store_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/entry_diff.h"
#include "store/export.h"
#include "tests/test_blocks.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

// The code 565-0871 stands twice with different texts, so an edit of one must leave the other
// unreported. The last line has blank suffix columns, which read as the suffix word 0.
const std::vector<std::string> kStoreLines = {
    "001-0001,a", "001-0002,b", "013-0001,c", "565-0871,d", "565-0871,e", "565     ,f",
};

// "565 -565-0871,e +565-0871,x" for each prefix changed, then the totals.
std::string summaryOf(const StoreDiff& diff) {
  std::string summary;
  for (const PrefixDiff& prefix : diff.prefixes) {
    summary += std::to_string(prefix.prefix);
    for (const DiffLine& line : prefix.lines) summary += (line.added ? " +" : " -") + line.line;
    summary += "; ";
  }
  // The totals are the diff's own counters, not a count of the lines above, so counters that
  // disagree with the lines fail the comparison too.
  return summary + "+" + std::to_string(diff.added) + " -" + std::to_string(diff.removed);
}

class StoreDiffTest : public UpdateTest {
 protected:
  StoreDiff diffNow() {
    // The table is emptied and scanned anew on each call, because a test may have written text
    // files since the last scan.
    names = OwnFiles{};
    scanOwnFiles(names);
    return diffUpdate(store, progress, names);
  }
};

// A full text stands for the whole store, so a prefix absent from it is removed, while a prefix
// text file touches its own prefix alone and an empty one removes that prefix's entries. Prefixes
// are summarised as plain numbers: 013 shows as 13. In the UTF-8 case the bytes E5 8C 97 are
// reported as the Shift-JIS bytes 96 6B.
TEST_F(StoreDiffTest, NamesWhatTheUpdateWouldChangeAndChangesNothing) {
  const struct {
    std::string name;
    DirectoryFiles files;
    std::string summary;
  } cases[] = {
      {"unchanged full text", {{kFullTextFileName, textOfLines(kStoreLines)}}, "+0 -0"},
      {"an edited line",
       {{kFullTextFileName, textOfLines({"001-0001,a", "001-0002,b", "013-0001,c", "565-0871,d",
                                         "565-0871,x", "565     ,f"})}},
       "565 -565-0871,e +565-0871,x; +1 -1"},
      {"a prefix gone from the full text",
       {{kFullTextFileName, textOfLines({"001-0001,a", "001-0002,b", "013-0001,c"})}},
       "565 -565-0871,d -565-0871,e -565     ,f; +0 -3"},
      {"a prefix text file",
       {{"TELVORIN.013", textOfLines({"013-0001,c", "013-0002,new"})}},
       "13 +013-0002,new; +1 -0"},
      {"a new prefix", {{"TELVORIN.007", textOfLines({"007-0001,g"})}}, "7 +007-0001,g; +1 -0"},
      {"an emptied prefix", {{"TELVORIN.001", ""}}, "1 -001-0001,a -001-0002,b; +0 -2"},
      {"a UTF-8 file",
       {{"TELVORIN.013", "013-0001,\xE5\x8C\x97\n"}},
       "13 -013-0001,c +013-0001,\x96\x6B; +1 -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    putDirectory({});
    makeStore(kStoreLines);
    for (const auto& [name, bytes] : c.files) writeFileBytes(name, bytes);
    // Taken after the store and the text files are written, so that the comparison alone can
    // account for a difference.
    const DirectoryFiles before = directoryFiles();
    const StoreDiff diff = diffNow();
    EXPECT_FALSE(diff.refused);
    EXPECT_EQ(summaryOf(diff), c.summary);
    EXPECT_EQ(directoryFiles(), before);
  }
}

// In 565-08a1 the "a" is no digit, so the line is neither a common nor a short code field and
// gives badForm. 600-0001 is well formed and fails only because it stands in the file of prefix
// 565. Refusals that concern the files as a whole carry LineFault::none; an empty prefix file
// beside the full text is enough for bothKinds.
TEST_F(StoreDiffTest, ALineTheUpdateWouldRefuseRefusesTheComparison) {
  const struct {
    std::string name;
    DirectoryFiles files;
    RefusalReason reason;
    LineFault fault;
  } cases[] = {
      {"a slip in the code field",
       {{"TELVORIN.565", textOfLines({"565-08a1,x"})}},
       RefusalReason::badLine,
       LineFault::badForm},
      {"another prefix",
       {{"TELVORIN.565", textOfLines({"600-0001,x"})}},
       RefusalReason::badLine,
       LineFault::otherPrefix},
      {"out of order",
       {{kFullTextFileName, textOfLines({"013-0001,x", "001-0001,y"})}},
       RefusalReason::badLine,
       LineFault::prefixOutOfOrder},
      {"both kinds",
       {{kFullTextFileName, textOfLines(kStoreLines)}, {"TELVORIN.565", ""}},
       RefusalReason::bothKinds,
       LineFault::none},
      {"mixed encodings",
       {{"TELVORIN.565", "565-0001,\xE5\x8C\x97\r\n565-0002,\x96\x6B\r\n"}},
       RefusalReason::mixedEncoding,
       LineFault::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    putDirectory({});
    makeStore(kStoreLines);
    for (const auto& [name, bytes] : c.files) writeFileBytes(name, bytes);
    const DirectoryFiles before = directoryFiles();
    const StoreDiff diff = diffNow();
    EXPECT_TRUE(diff.refused);
    EXPECT_EQ(diff.refusal.reason, c.reason);
    EXPECT_EQ(diff.refusal.fault, c.fault);
    EXPECT_EQ(directoryFiles(), before);
  }
}

// A stored text with a CR comes back from its text line as two lines; the
// update carries it over so, and the comparison says so.
TEST_F(StoreDiffTest, ACarryOverThroughTextLinesIsAChangeToo) {
  // The blocks are packed directly, since a text with a CR would be split if it came in through
  // text lines. Written out, the first entry becomes 001-0001,a and 013-0001,x, so prefix 13 gains
  // an entry that its own text file does not hold: two added, one removed.
  openStore({packBlock({{1, suffixWordOf(1), "a\r013-0001,x"}, {13, suffixWordOf(1), "c"}})});
  writeFileBytes("TELVORIN.013", textOfLines({"013-0001,c"}));
  const StoreDiff diff = diffNow();
  ASSERT_FALSE(diff.refused);
  EXPECT_EQ(summaryOf(diff), "1 -001-0001,a\r013-0001,x +001-0001,a; 13 +013-0001,x; +2 -1");
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  startProgram();
  EXPECT_EQ(summaryOf(diffBlockFiles(store, progress, currentPlace(kOldBlockFileName))),
            summaryOf(diff));
}

// The lines of prefix 1 over several blocks, then one of prefix 2.
std::vector<std::string> manyBlockLines() {
  std::vector<std::string> lines;
  for (int suffix = 1; suffix <= 300; ++suffix) {
    // Adding 10000 and dropping the first digit keeps the leading zeros: 7 gives 10007, then
    // "0007".
    const std::string digits = std::to_string(10000 + suffix).substr(1);
    lines.push_back("001-" + digits + ",text of entry " + digits + " and more");
  }
  lines.push_back("002-0001,b");
  return lines;
}

TEST_F(StoreDiffTest, AChangeAnywhereInAPrefixOfManyBlocksIsFound) {
  const std::vector<std::string> lines = manyBlockLines();
  // An empty line means erase the line at this index; any other is inserted before it. Suffixes
  // start at 1, so index 150 is 001-0151, and index 300 is 002-0001, where an insertion lands at
  // the end of prefix 1.
  const auto edited = [&](size_t at, const std::string& line) {
    std::vector<std::string> copy = lines;
    if (line.empty()) {
      copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(at), line);
    }
    return copy;
  };
  const struct {
    std::string name;
    std::vector<std::string> text;
    std::string summary;
  } cases[] = {
      {"unchanged", lines, "+0 -0"},
      {"the first gone", edited(0, ""), "1 -001-0001,text of entry 0001 and more; +0 -1"},
      {"one added first", edited(0, "001-0001,new"), "1 +001-0001,new; +1 -0"},
      {"one gone past the first block", edited(150, ""),
       "1 -001-0151,text of entry 0151 and more; +0 -1"},
      {"the last gone", edited(299, ""), "1 -001-0300,text of entry 0300 and more; +0 -1"},
      {"one added last", edited(300, "001-0300,new"), "1 +001-0300,new; +1 -0"},
      {"the prefix after gone", edited(300, ""), "2 -002-0001,b; +0 -1"},
  };
  makeStore(lines);
  // Without several blocks the cases below would pass without testing a prefix that crosses a
  // block boundary.
  ASSERT_GT(store.blockCount, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(kFullTextFileName, textOfLines(c.text));
    EXPECT_EQ(summaryOf(diffNow()), c.summary);
  }
}

// A carried-over prefix whose last entry comes back through its text line:
// the entries before it, taken as stored, are equal, and it is not.
TEST_F(StoreDiffTest, ACarryOverOfManyBlocksIsComparedPastWhatIsTakenAsStored) {
  std::vector<std::string> blocks;
  std::vector<TestEntry> entries;
  for (int suffix = 1; suffix <= 250; ++suffix) {
    entries.push_back({1, suffixWordOf(suffix), "text of entry " + std::to_string(suffix)});
    // The exchange hands over the full batch and leaves entries empty for the next. The first
    // block gets 150 entries, the second the other 100 and the one with the CR.
    if (entries.size() == 150) blocks.push_back(packBlock(std::exchange(entries, {})));
  }
  entries.push_back({1, suffixWordOf(251), "a\r001-0252,q"});
  blocks.push_back(packBlock(entries));
  openStore(blocks);
  writeFileBytes("TELVORIN.002", textOfLines({"002-0001,b"}));
  EXPECT_EQ(summaryOf(diffNow()),
            "1 -001-0251,a\r001-0252,q +001-0251,a +001-0252,q; 2 +002-0001,b; +3 -1");
}

// The plain shortest edit of each prefix's whole entries, as a summary.
std::string wholePrefixSummary(const std::vector<TestEntry>& before,
                               const std::vector<TestEntry>& after) {
  StoreDiff diff;
  // Prefixes above 3 would be left out silently, so callers must keep to 1 to 3.
  for (int16_t k = kLowestPrefix; k <= 3; ++k) {
    std::vector<StoredEntry> sides[2];
    for (int side = 0; side < 2; ++side) {
      for (const TestEntry& entry : side == 0 ? before : after) {
        if (entry.prefix == k) sides[side].push_back({{k, entry.suffixWord}, entry.text});
      }
    }
    PrefixDiff changes{.prefix = k, .lines = {}};
    for (const EntryEdit& edit : diffEntries(sides[0], sides[1])) {
      // The flag doubles as the side: false picks sides[0], the entries before, and true sides[1],
      // those after. The edit's index counts within that side.
      changes.lines.push_back({edit.added, entryLineOf(sides[edit.added][edit.index])});
      ++(edit.added ? diff.added : diff.removed);
    }
    // An unchanged prefix gets no record, as in the StoreDiff this is measured against.
    if (!changes.lines.empty()) diff.prefixes.push_back(changes);
  }
  return summaryOf(diff);
}

std::vector<std::string> linesOf(const std::vector<TestEntry>& entries) {
  std::vector<std::string> lines;
  for (const TestEntry& entry : entries) {
    lines.push_back(entryLineOf({{entry.prefix, entry.suffixWord}, entry.text}));
  }
  return lines;
}

// Entries that repeat, edited here and there, over several blocks: the
// comparison as it streams says what the whole prefixes' edit says.
TEST_F(StoreDiffTest, StreamedPrefixesGiveTheWholePrefixesEdit) {
  // The fixed seed makes a failing trial number point to the same data on the next run.
  std::mt19937 random(11);
  const auto below = [&](int n) { return static_cast<int>(random() % n); };
  const std::vector<std::string> texts = {"a text long enough to take a prefix over several blocks",
                                          "b", "c"};
  const auto someEntry = [&](int16_t k) {
    // Two suffixes and three texts give only six different entries per prefix, so long runs are
    // full of duplicates, where several edits of equal length could be chosen.
    return TestEntry{k, suffixWordOf(1 + below(2)), texts[below(3)]};
  };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<TestEntry> stored;
    for (int16_t k = 1; k <= 3; ++k) {
      // About a third of the prefixes are left empty; the others draw 0 to 299 entries.
      for (int n = below(3) == 0 ? 0 : below(300); n > 0; --n) stored.push_back(someEntry(k));
    }
    std::vector<TestEntry> edited = stored;
    // The check for empty also protects below, which would otherwise take a remainder by 0.
    for (int n = below(5); n > 0 && !edited.empty(); --n) {
      const auto at = edited.begin() + below(static_cast<int>(edited.size()));
      if (below(2) == 0) {
        edited.erase(at);
      } else {
        // The new entry takes the prefix of the one it goes before, which keeps the prefixes
        // ascending; otherwise the text would be refused as out of order.
        edited.insert(at, someEntry(at->prefix));
      }
    }
    // This also covers a store drawn with no entries, which the comparison would answer with a
    // stop number instead of changes.
    if (edited.empty()) continue;
    putDirectory({});
    makeStore(linesOf(stored));
    writeFileBytes(kFullTextFileName, textOfLines(linesOf(edited)));
    EXPECT_EQ(summaryOf(diffNow()), wholePrefixSummary(stored, edited));
  }
}

// What the comparison foretells is what the update then does: the same
// changes as the block file it replaced shows against the new store.
TEST_F(StoreDiffTest, TheUpdateDoesWhatTheComparisonSaid) {
  moveToMemoryDirectory();
  std::mt19937 random(7);
  const auto below = [&](int n) { return static_cast<int>(random() % n); };
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    putDirectory({});
    std::vector<std::string> lines;
    for (int k = 1; k < 30; k += 1 + below(5)) {
      for (int n = below(6); n > 0; --n) {
        // The nine characters of "TELVORIN." are cut off, leaving the three digits of the prefix,
        // so a line looks like 007-0003,b. Suffixes are drawn at random and may repeat or descend
        // within a prefix.
        lines.push_back(prefixFileName(static_cast<int16_t>(k)).substr(9) + "-000" +
                        std::to_string(below(10)) + "," + std::string(1, 'a' + below(3)));
      }
    }
    // Prefixes may draw no entries at all, so this line ensures that the store has at least one.
    lines.push_back("999-0001,z");
    makeStore(lines);
    std::vector<std::string> edited = lines;
    for (int n = below(4); n > 0 && !edited.empty(); --n) {
      const size_t at = below(static_cast<int>(edited.size()));
      if (below(2) == 0) {
        edited.erase(edited.begin() + at);
      } else {
        // The first nine columns are the code field and its comma, so 007-0003,b yields
        // 007-0003,new just before it: a repeated code with another text, and the prefix order is
        // kept.
        edited.insert(edited.begin() + at, edited[at].substr(0, 9) + "new");
      }
    }
    writeFileBytes(kFullTextFileName, textOfLines(edited));
    // This must come before runUpdate, which replaces the block file being compared.
    const StoreDiff foretold = diffNow();
    ASSERT_FALSE(foretold.refused);
    ASSERT_EQ(runUpdate(), UpdateOutcome::done);
    startProgram();
    // The old block file is the starting side and the new store the result, so added and removed
    // mean the same here as in the forecast.
    const StoreDiff done = diffBlockFiles(store, progress, currentPlace(kOldBlockFileName));
    EXPECT_EQ(summaryOf(done), summaryOf(foretold));
  }
}

}  // namespace
}  // namespace telvorin
