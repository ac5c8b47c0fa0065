// --diff as a user runs it: what the update would do, in lines and one of
// totals, with the status of diff(1), and nothing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/locale_support.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

class DiffTest : public ProgramRunTest {
 protected:
  RunResult diff(std::vector<std::string> arguments = {}, const char* locale = "C.UTF-8") {
    arguments.insert(arguments.begin(), "--diff");
    ChildSetting setting;
    setting.locale = locale;
    return finish(start(arguments, "", "", setting));
  }
};

TEST_F(DiffTest, ShowsWhatTheUpdateWouldDoAndChangesNothing) {
  const std::string none = "0 prefixes changed, 0 entries added, 0 entries removed\n";
  const std::string refused = "telvorin: update refused, nothing was changed: ";
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::string output;
    std::string errorOutput;
  } cases[] = {
      {"no text file", {}, 0, none, ""},
      {"the store's own lines", {{"TELVORIN.565", "565-0871,T\r\n565     ,\r\n"}}, 0, none, ""},
      {"an edit and an addition",
       {{"TELVORIN.565", "565-0871,\xE5\xA4\xA7\n565     ,\n565-0872,N\n"}},
       1,
       "-565-0871,T\n+565-0871,\xE5\xA4\xA7\n+565-0872,N\n"
       "1 prefix changed, 2 entries added, 1 entry removed\n",
       ""},
      {"bytes that are no character",
       {{"TELVORIN.565", "565-0871,T\xFF\x85\x40\r\n565     ,\r\n"}},
       1,
       "-565-0871,T\n+565-0871,T\\xFF\\x85\\x40\n"
       "1 prefix changed, 1 entry added, 1 entry removed\n",
       ""},
      {"a full text file",
       {{"TELVORIN.TXT", "001-0001,A\r\n999-0000,Z\r\n"}},
       1,
       "-565-0871,T\n-565     ,\n1 prefix changed, 0 entries added, 2 entries removed\n",
       ""},
      {"a refused line",
       {{"TELVORIN.565", "565-0871,T\r\n600-0001,x\r\n"}},
       2,
       "",
       refused +
           "line 2 of TELVORIN.565 (\"600-0001,x\") has the prefix 600, not 565; move the line "
           "to the text file of its prefix and run the update again.\n"},
      {"both kinds",
       {{"TELVORIN.TXT", ""}, {"TELVORIN.565", ""}},
       2,
       "",
       refused +
           "it reads TELVORIN.TXT or the prefix text files, not both, and both are here: "
           "TELVORIN.TXT TELVORIN.565; remove the ones that do not hold the edits and run the "
           "update again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : files()) std::filesystem::remove(directory_ / name);
    makeStore();
    for (const auto& [name, bytes] : c.files) writeFile(directory_ / name, bytes);
    const std::vector<std::string> before = files();
    const RunResult result = diff();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errorOutput, c.errorOutput);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
  }
}

// After an update, the block file it kept shows what it did; in the C
// locale the lines are the bytes as stored.
TEST_F(DiffTest, AnotherBlockFileIsComparedWithTheStore) {
  makeStore();
  writeFile(directory_ / "TELVORIN.565", "565-0871,\x91\xE5\r\n");
  ASSERT_EQ(run({"update"}).status, 0);
  const RunResult result = diff({"TELVORIN.OLD"}, "C");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "-565-0871,T\n-565     ,\n+565-0871,\x91\xE5\n"
            "1 prefix changed, 1 entry added, 2 entries removed\n");
  EXPECT_EQ(diff({"TELVORIN.DAT"}).status, 0);

  const struct {
    std::vector<std::string> arguments;
    std::string errorOutput;
  } misuses[] = {
      {{"TELVORIN.OLD", "TELVORIN.DAT"},
       "telvorin: --diff compares the store with what the update would make of the text files, "
       "or with the one block file named after it (telvorin --diff TELVORIN.OLD).\n"},
      {{"missing"}, "telvorin: --diff missing: there is no such file to compare the store with.\n"},
  };
  for (const auto& misuse : misuses) {
    const RunResult refused = diff(misuse.arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errorOutput, misuse.errorOutput);
  }
  EXPECT_FALSE(std::filesystem::exists(directory_ / "missing"));
}

// An EUC-JP terminal gets its own bytes from --diff and --find, and its
// keys are read in them.
TEST_F(DiffTest, AnEucJpLocaleGetsEucJpLines) {
  const std::filesystem::path locales = root_ / "locales";
  if (!buildJapaneseLocale(locales, "EUC-JP", "ja_JP.eucJP")) GTEST_SKIP() << "no localedef";
  ChildSetting setting;
  setting.locale = "ja_JP.eucJP";
  setting.environment = {"LOCPATH=" + locales.string()};
  makeStore();
  const std::string town = "\xC2\xE7\xBA\xE5";  // 大阪 in EUC-JP
  writeFile(directory_ / "TELVORIN.565", "565-0871,\x91\xE5\x8D\xE3\r\n565     ,\r\n");
  const RunResult diffed = finish(start({"--diff"}, "", "", setting));
  EXPECT_EQ(diffed.status, 1);
  EXPECT_EQ(diffed.output, "-565-0871,T\n+565-0871," + town +
                               "\n1 prefix changed, 1 entry added, 1 entry removed\n");
  ASSERT_EQ(run({"update"}).status, 0);
  const RunResult found = finish(start({"--find", town}, "", "", setting));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.output, "565-0871," + town + "\n");
}

}  // namespace
}  // namespace telvorin
