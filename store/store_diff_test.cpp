#include "store/store_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/export.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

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
  return summary + "+" + std::to_string(diff.added) + " -" + std::to_string(diff.removed);
}

class StoreDiffTest : public UpdateTest {
 protected:
  StoreDiff diffNow() {
    names = OwnFiles{};
    scanOwnFiles(names);
    return diffUpdate(store, progress, names);
  }
};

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
    const DirectoryFiles before = directoryFiles();
    const StoreDiff diff = diffNow();
    EXPECT_FALSE(diff.refused);
    EXPECT_EQ(summaryOf(diff), c.summary);
    EXPECT_EQ(directoryFiles(), before);
  }
}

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
        lines.push_back(prefixFileName(static_cast<int16_t>(k)).substr(9) + "-000" +
                        std::to_string(below(10)) + "," + std::string(1, 'a' + below(3)));
      }
    }
    lines.push_back("999-0001,z");
    makeStore(lines);
    std::vector<std::string> edited = lines;
    for (int n = below(4); n > 0 && !edited.empty(); --n) {
      const size_t at = below(static_cast<int>(edited.size()));
      if (below(2) == 0) {
        edited.erase(edited.begin() + at);
      } else {
        edited.insert(edited.begin() + at, edited[at].substr(0, 9) + "new");
      }
    }
    writeFileBytes(kFullTextFileName, textOfLines(edited));
    const StoreDiff foretold = diffNow();
    ASSERT_FALSE(foretold.refused);
    ASSERT_EQ(runUpdate(), UpdateOutcome::done);
    startProgram();
    const StoreDiff done = diffBlockFiles(store, progress, currentPlace(kOldBlockFileName));
    EXPECT_EQ(summaryOf(done), summaryOf(foretold));
  }
}

}  // namespace
}  // namespace telvorin
