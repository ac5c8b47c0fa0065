// The whole program run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console/terminal_output.h"
#include "driver/help_text.h"
#include "driver/texts.h"
#include "tests/locale_support.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

class RunTest : public ProgramRunTest {};

TEST_F(RunTest, QuestionMarkWritesTheUsageTextAndLooksAtNoFile) {
  const RunResult result = run({"565?"}, "x");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kUsageText);
  EXPECT_TRUE(files().empty());
}

// Only the whole, sole argument: anything else is a command tail as before
// (here without TELVORIN.DAT, so the missing-file stop).
TEST_F(RunTest, HelpAndVersionAreWholeArguments) {
  const std::string help = convertForTerminal(kHelpText, LocaleCharset::utf8);
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"--help"}, 0, help},
      {{"-h"}, 0, help},
      {{"--version"}, 0, "telvorin " TELVORIN_VERSION "\n"},
      {{"--HELP"}, 1, "\a"},
      {{"--help", "565"}, 1, "\a"},
      {{"-h", "565"}, 1, "\a"},
      {{"--version", "x"}, 1, "\a"},
  };
  for (const auto& c : cases) {
    const RunResult result = finish(start(c.arguments, "x", "", {.environment = {"LC_ALL=C"}}));
    EXPECT_EQ(result.status, c.status) << c.arguments[0];
    EXPECT_EQ(result.output, c.output) << c.arguments[0];
    EXPECT_TRUE(files().empty());
  }
}

// The help is for reading: English, LF-ended, in the locale's character set,
// the completion mark among it.
TEST_F(RunTest, HelpComesInTheLocalesCharacterSet) {
  const Path locales = root_ / "locales";
  if (!buildJapaneseLocale(locales, "EUC-JP", "ja_JP.EUC-JP") ||
      !buildJapaneseLocale(locales, "SHIFT_JIS", "ja_JP.SJIS"))
    GTEST_SKIP() << "localedef cannot build ja_JP";
  const struct {
    std::string locale;
    std::string_view mark;
  } cases[] = {
      {"C", "完了"},
      {"ja_JP.EUC-JP", "\xB4\xB0\xCE\xBB"},
      {"ja_JP.SJIS", "\x8A\xAE\x97\xB9"},
      {"ja_JP.UTF-8", "完了"},  // not built: the C locale, and so UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const ChildSetting setting{
        .environment = {"LOCPATH=" + locales.string(), "LC_ALL=" + c.locale}};
    const RunResult result = finish(start({"--help"}, "", "", setting));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.starts_with(
        "Usage: telvorin [--utf-8] [all | PREFIX[,PREFIX]... | update]\n"));
    EXPECT_NE(result.output.find("shows " + std::string(c.mark) + " (done)"), std::string::npos);
    EXPECT_EQ(result.output.find('\r'), std::string::npos);
    EXPECT_TRUE(result.output.ends_with("man -l doc/telvorin.1\n"));
  }
}

TEST_F(RunTest, MissingBlockFileSoundsTheBellSaysSoOnStandardErrorAndEndsWithStatusOne) {
  const RunResult result = run({"all"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "\a");
  EXPECT_EQ(result.errorOutput,
            "telvorin: no TELVORIN.DAT here: run telvorin in the directory that holds it.\n");
  EXPECT_TRUE(files().empty());
}

TEST_F(RunTest, AllRebuildsTheIndexAndWritesEveryEntry) {
  makeStore();
  const RunResult result = run({"all"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(file("TELVORIN.CTR"), "1,1\r\n2,999\r\n");
  EXPECT_EQ(file("TELVORIN.TXT"), "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n");
}

TEST_F(RunTest, ListExportWritesOneFilePerPrefix) {
  makeStore();
  EXPECT_EQ(run({"565,", "999"}).status, 0);
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
  EXPECT_EQ(file("TELVORIN.999"), "999-0000,Z\r\n");
  EXPECT_FALSE(fs::exists(directory_ / "TELVORIN.TXT"));
}

// A whole code where prefixes are listed is taken by its last three
// characters, as any item, and the user is told how to look it up.
TEST_F(RunTest, ACodeInTheListIsTakenAsAPrefixAndSaysHowToLookItUp) {
  const auto taken = [](const std::string& code, const std::string& prefix) {
    return "telvorin: " + code + " is taken as the prefix " + prefix +
           " (the last three characters of an item) and exported into TELVORIN." + prefix +
           "; to look the code up, run telvorin --find " + code + ".\n";
  };
  const struct {
    std::vector<std::string> arguments;
    std::string keys;
    std::map<std::string, std::string> files;
    std::string errorOutput;
  } cases[] = {
      {{"565-0871"}, "", {{"TELVORIN.871", ""}}, taken("565-0871", "871")},
      {{"565,", "5650999"},
       "",
       {{"TELVORIN.565", "565-0871,T\r\n565     ,\r\n"}, {"TELVORIN.999", "999-0000,Z\r\n"}},
       taken("5650999", "999")},
      {{"--utf-8", "123-0001,001-0565"},
       "",
       {{"TELVORIN.001", "001-0001,A\n"}, {"TELVORIN.565", "565-0871,T\n565     ,\n"}},
       taken("123-0001", "001") + taken("001-0565", "565")},
      {{}, "9990001\r", {{"TELVORIN.001", "001-0001,A\r\n"}}, taken("9990001", "001")},
      {{"060-0000"},
       "",
       {},
       "telvorin: 060-0000 is taken as the prefix 000 (the last three characters of an item), "
       "which is none, so nothing is exported for it; to look the code up, run telvorin --find "
       "060-0000.\n"},
      // Not a whole code: taken as ever, without a word.
      {{"565-087,56508711"}, "", {{"TELVORIN.087", ""}, {"TELVORIN.711", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? c.keys : c.arguments.back());
    for (const std::string& name : files()) fs::remove(directory_ / name);
    makeStore();
    const RunResult result = run(c.arguments, c.keys);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, c.errorOutput);
    std::map<std::string, std::string> written;
    for (const std::string& name : files())
      if (name != "TELVORIN.CTR" && name != "TELVORIN.DAT") written[name] = file(name.c_str());
    EXPECT_EQ(written, c.files);
  }
}

// An export over a file the user edited keeps that file beside, and says so;
// one over a file as the export writes it leaves nothing behind. A kept name
// already taken, and an editor's backup of the file, stay as they are: the
// edit goes to the next free kept name, which the line names.
TEST_F(RunTest, ExportOverAnEditedTextFileKeepsItAsASecondName) {
  const auto keptLine = [](const std::string& name, const std::string& kept) {
    const std::string then = " to have it again, or delete it.\n";
    return "telvorin: " + name + " was kept as " + kept +
           ", not deleted: it differed from what the export wrote in its place; rename it back "
           "to " +
           name + then;
  };
  const std::map<std::string, std::string> taken = {{"TELVORIN.565.kept", "565-0871,edited\r\n"},
                                                    {"TELVORIN.565~", "565-0871,vim's\r\n"}};
  const struct {
    std::vector<std::string> arguments;
    const char* name;
    std::string before;
    std::string keptAs;  // empty: nothing kept
    std::map<std::string, std::string> planted = {};
  } cases[] = {
      {{"565"}, "TELVORIN.565", "565-0871,edited\r\n", "TELVORIN.565.kept"},
      {{"565"}, "TELVORIN.565", "565-0871,T\r\n565     ,\r\n", ""},
      {{"all"}, "TELVORIN.TXT", "001-0001,edited\r\n", "TELVORIN.TXT.kept"},
      {{"565"}, "TELVORIN.565", "565-0871,edited again\r\n", "TELVORIN.565.kept.2", taken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    makeStore();
    writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
    writeFile(directory_ / c.name, c.before);
    for (const auto& [name, bytes] : c.planted) writeFile(directory_ / name, bytes);
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, c.keptAs.empty() ? "" : keptLine(c.name, c.keptAs));
    std::vector<std::string> expected = {"TELVORIN.CTR", "TELVORIN.DAT", c.name};
    if (!c.keptAs.empty()) expected.push_back(c.keptAs);
    for (const auto& [name, bytes] : c.planted) {
      expected.push_back(name);
      EXPECT_EQ(file(name.c_str()), bytes);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
    if (!c.keptAs.empty()) {
      EXPECT_EQ(file(c.keptAs.c_str()), c.before);
    }
  }
}

TEST_F(RunTest, KeysFromStandardInputAnswerThePrompts) {
  makeStore();
  EXPECT_EQ(run({}, "565\r").status, 0);
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
  // Text files present: Space turns from the update prompt to the export
  // prompt, where Enter alone exports everything.
  EXPECT_EQ(run({}, " \n").status, 0);
  EXPECT_EQ(file("TELVORIN.TXT"), "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n");
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
}

TEST_F(RunTest, EscAndTheEndOfInputEndWithoutWritingTextFiles) {
  makeStore();
  for (const char* input : {"\x1b", "12", ""}) {
    EXPECT_EQ(run({}, input).status, 0) << input;
    EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"})) << input;
  }
}

TEST_F(RunTest, ErrorStopWritesItsLineAndEndsWithTheErrorNumber) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n\r\n");
  const RunResult result = run({"all"});
  EXPECT_EQ(result.status, 62);
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex(
          "\r\nError 62 occurred in module TELVORIN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << result.output;
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"}));
}

// The block file is opened, and a missing index rebuilt, before the mode
// decision reads a number from the tail: a tail that raises 13 there comes
// second to what the index does.
TEST_F(RunTest, BlockFileIsOpenedBeforeTheTailIsReadAsANumber) {
  const struct {
    const char* index;  // nullptr: no TELVORIN.CTR at start
    int status;
    const char* indexAfter;
  } cases[] = {{nullptr, 13, "1,1\r\n2,999\r\n"},
               {"1,1\r\n2,999\r\n\r\n", 62, "1,1\r\n2,999\r\n\r\n"}};
  for (const auto& c : cases) {
    makeStore();
    fs::remove(directory_ / "TELVORIN.CTR");
    if (c.index != nullptr) writeFile(directory_ / "TELVORIN.CTR", c.index);
    const RunResult result = run({"1.5%"});
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_EQ(file("TELVORIN.CTR"), c.indexAfter);
  }
}

// The refusal also goes to standard error, so that a script learns which
// line to mend.
TEST_F(RunTest, RefusedUpdateNamesTheLineOnStandardErrorAndEndsWithStatusOne) {
  const struct {
    const char* name;
    std::string text;
    const char* line;
  } cases[] = {
      {"TELVORIN.TXT", "565-0871,T\r\n001-0001,A\r\n",
       "telvorin: update refused, nothing was changed: line 2 of TELVORIN.TXT has a prefix "
       "below the one of the line before; sort the file by its prefixes, which keeps the towns "
       "of a code in their order (LC_ALL=C sort -s -k1.1,1.3 -o TELVORIN.TXT TELVORIN.TXT), or "
       "mend the line, and run the update again.\n"},
      {"TELVORIN.TXT", "001-0001,A\r\n000-0001,B\r\n",
       "telvorin: update refused, nothing was changed: line 2 of TELVORIN.TXT has a prefix "
       "outside 1 to 999; mend the line and run the update again.\n"},
      {"TELVORIN.TXT", "565-0871," + std::string(4091, 'T') + "\r\n",
       "telvorin: update refused, nothing was changed: line 1 of TELVORIN.TXT has a text longer "
       "than 4090 bytes; mend the line and run the update again.\n"},
      {"TELVORIN.045", "045-0001,A\r\n044-0001,B\r\n",
       "telvorin: update refused, nothing was changed: line 2 of TELVORIN.045 (\"044-0001,B\") "
       "has the prefix 044, not 045; move the line to the text file of its prefix and run the "
       "update again.\n"},
      {"TELVORIN.565", "565-0871,A\r\n600-0001,x\r\n",
       "telvorin: update refused, nothing was changed: line 2 of TELVORIN.565 (\"600-0001,x\") "
       "has the prefix 600, not 565; move the line to the text file of its prefix and run the "
       "update again.\n"},
      {"TELVORIN.565", "565-0871,大阪\r\n565-087,吹田\r\n",
       "telvorin: update refused, nothing was changed: line 2 of TELVORIN.565 (\"565-087,吹田\") "
       "does not begin with a code field and a comma: NNN-NNNN, for a code (565-0871,), or NNN "
       "and five blanks, for a prefix alone (565     ,); mend the line and run the update "
       "again.\n"},
      {"TELVORIN.TXT", "1E9-0001,A\r\n",
       "telvorin: update refused, nothing was changed: line 1 of TELVORIN.TXT (\"1E9-0001,A\") "
       "does not begin with a code field and a comma: NNN-NNNN, for a code (565-0871,), or NNN "
       "and five blanks, for a prefix alone (565     ,); mend the line and run the update "
       "again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    makeStore();
    writeFile(directory_ / c.name, c.text);
    const RunResult result = run({"update"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errorOutput, c.line);
    EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
    EXPECT_EQ(file(c.name), c.text);
    fs::remove(directory_ / c.name);
  }
}

// A slip in the code field or a character cut in two would be stored as
// another entry; such a line refuses the update and leaves every file. The
// line is shown by its characters, its other bytes as \xNN.
TEST_F(RunTest, ALineNotInTheFormOfAnEntryIsRefusedWithTheForm) {
  const std::string head = "telvorin: update refused, nothing was changed: line 2 of ";
  const std::string form =
      " does not begin with a code field and a comma: NNN-NNNN, for a code (565-0871,), or NNN "
      "and five blanks, for a prefix alone (565     ,)";
  const std::string mend = "; mend the line and run the update again.\n";
  const std::string cut = " holds a Shift-JIS character cut in two; it would be stored as ";
  const struct {
    std::string line;
    std::string message;  // empty: packed
  } cases[] = {
      {"565-0871,x", ""},
      {"565-0871", ""},
      {"565", ""},
      {"565     ", ""},
      {"565     ,x", ""},
      {" \t ", ""},
      {"565-0871,\x82\xA0\x81\x40\xDF", ""},
      {"565-0871,\x80\xA0\xFD\xFE\xFF", ""},
      {"565-08a5,", "(\"565-08a5,\")" + form + mend},
      {"565-0872\x91\xE5\x8D\xE3", "(\"565-0872大阪\")" + form + mend},
      {"565-0872\t\x81\x87\\", "(\"565-0872\\x09∞\\x5C\")" + form + mend},
      {"5650873,x", "(\"5650873,x\")" + form + mend},
      {"565-874,x", "(\"565-874,x\")" + form + mend},
      {"565,x", "(\"565,x\")" + form + mend},
      {"565-0871x", "(\"565-0871x\")" + form + mend},
      {"56-0871,x", "(\"56-0871,x\")" + form + mend},
      {" 565-0871,x", "(\" 565-0871,x\")" + form + mend},
      {"565 0871,x", "(\"565 0871,x\")" + form + mend},
      {"9E9-0871,x", "(\"9E9-0871,x\")" + form + mend},
      {"565-0871,\x82", "(\"565-0871,\\x82\")" + cut + "565-0871 with the character broken" + mend},
      {"565-0871,\x82\x7F",
       "(\"565-0871,\\x82\\x7F\")" + cut + "565-0871 with the character broken" + mend},
      {"565-0871,a\xE0 b",
       "(\"565-0871,a\\xE0 b\")" + cut + "565-0871 with the character broken" + mend},
      {"565-0871," + std::string(30, 'y'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // An accepted line's update leaves a new store, its index and a backup.
    fs::remove(directory_ / "TELVORIN.CTR");
    fs::remove(directory_ / "TELVORIN.OLD");
    makeStore();
    const std::string text = "565-0001,first\r\n" + c.line + "\r\n";
    writeFile(directory_ / "TELVORIN.TXT", text);
    const RunResult result = run({"update"});
    if (c.message.empty()) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.errorOutput, "");
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.errorOutput, head + "TELVORIN.TXT " + c.message);
      EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
      EXPECT_FALSE(fs::exists(directory_ / "TELVORIN.OLD"));
      EXPECT_EQ(file("TELVORIN.TXT"), text);
    }
    fs::remove(directory_ / "TELVORIN.TXT");
  }
}

// An index restored beside another block file would start the export of
// 565 past its entries; it is rebuilt from the blocks, and the run says so.
TEST_F(RunTest, AnIndexThatDoesNotMatchTheBlocksIsRebuiltBeforeTheExport) {
  const std::string rebuilt = "1,1\r\n2,999\r\n";
  const std::string line =
      "telvorin: the index file TELVORIN.CTR did not match TELVORIN.DAT, and was rebuilt from "
      "its blocks.\n";
  const struct {
    const char* name;
    std::string index;
    std::vector<std::string> arguments;
    const char* exported;
    std::string text;
  } cases[] = {
      {"stale", "1,1\r\n2,13\r\n3,999\r\n", {"565"}, "TELVORIN.565", "565-0871,T\r\n565     ,\r\n"},
      {"foreign", "1,1\r\n2,500\r\n", {"565"}, "TELVORIN.565", "565-0871,T\r\n565     ,\r\n"},
      {"stale",
       "1,1\r\n2,13\r\n3,999\r\n",
       {"all"},
       "TELVORIN.TXT",
       "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n"},
      {"matching", rebuilt, {"565"}, "TELVORIN.565", "565-0871,T\r\n565     ,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments[0]);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    makeStore();
    writeFile(directory_ / "TELVORIN.CTR", c.index);
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(directory_ / "TELVORIN.CTR", stamp);
    const bool matching = c.index == rebuilt;
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, matching ? "" : line);
    EXPECT_EQ(file(c.exported), c.text);
    EXPECT_EQ(file("TELVORIN.CTR"), rebuilt);
    EXPECT_EQ(fs::last_write_time(directory_ / "TELVORIN.CTR") == stamp, matching);
    // The index is derived from the blocks: the stale one leaves no copy.
    std::vector<std::string> expected = {c.exported, "TELVORIN.CTR", "TELVORIN.DAT"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
  }
}

// Bytes past the last whole block are never read: the exports say so, and
// the update, whose new store would lose them for good, refuses.
TEST_F(RunTest, ABlockFileThatIsNoWholeNumberOfBlocksIsSaidOrRefused) {
  const std::string cut = storeBytes().substr(0, 2 * 4096 - 1);
  const std::string cutLine =
      "telvorin: the block file TELVORIN.DAT ends with a part block of 4095 bytes, which was not "
      "read.\n";
  const struct {
    std::string store;
    std::vector<std::string> arguments;
    const char* exported;
    std::string text;
    std::string line;
  } cases[] = {
      {cut, {"all"}, "TELVORIN.TXT", "001-0001,A\r\n565-0871,T\r\n565     ,\r\n", cutLine},
      {cut, {"565"}, "TELVORIN.565", "565-0871,T\r\n565     ,\r\n", cutLine},
      {storeBytes() + "x",
       {"999"},
       "TELVORIN.999",
       "999-0000,Z\r\n",
       "telvorin: the block file TELVORIN.DAT ends with a part block of 1 byte, which was not "
       "read.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    writeFile(directory_ / "TELVORIN.DAT", c.store);
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, c.line);
    EXPECT_EQ(file(c.exported), c.text);
    EXPECT_EQ(file("TELVORIN.DAT"), c.store);
  }
}

TEST_F(RunTest, TheUpdateRefusesABlockFileThatEndsWithAPartBlock) {
  const std::string cut = storeBytes().substr(0, 2 * 4096 - 1);
  const struct {
    std::vector<std::pair<const char*, std::string>> files;
    int status;
    std::string line;
  } cases[] = {
      {{{"TELVORIN.DAT", cut}, {"TELVORIN.CTR", "1,1\r\n"}, {"TELVORIN.TXT", "565-0871,T\r\n"}},
       1,
       "telvorin: update refused, nothing was changed: the block file TELVORIN.DAT ends with a "
       "part block of 4095 bytes; put back a whole copy of TELVORIN.DAT and run the update "
       "again.\n"},
      {{{"TELVORIN.DAT", storeBytes() + "xy"}, {"TELVORIN.210", "210-0001,B\r\n"}},
       1,
       "telvorin: update refused, nothing was changed: the block file TELVORIN.DAT ends with a "
       "part block of 2 bytes; put back a whole copy of TELVORIN.DAT and run the update "
       "again.\n"},
      // An update that did not finish is the first thing to mend.
      {{{"TELVORIN.DAT", cut}, {"TELVORIN.TXT", "565-0871,T\r\n"}, {"TELVORIN.BAK", "old"}},
       58,
       "telvorin: an earlier update did not finish and left TELVORIN.BAK behind, the store before "
       "it, which no other name holds; nothing was changed: mv TELVORIN.BAK TELVORIN.OLD keeps "
       "it as a generation; then run again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    for (const auto& [name, bytes] : c.files) writeFile(directory_ / name, bytes);
    const RunResult result = run({"update"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errorOutput, c.line);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(file(name), bytes) << name;
    // An index, where there was none, is the start's rebuild, not the update's.
    std::vector<std::string> expected = {"TELVORIN.CTR"};
    for (const auto& [name, bytes] : c.files) expected.emplace_back(name);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(files(), expected);
  }
}

// The rebuilt index stands even when the job then stops: the line says so,
// before the stop's own.
// An update of prefix text files carries the old blocks over, so the
// start checks the index for it.
TEST_F(RunTest, AnErrorStopStillSaysTheIndexWasRebuilt) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,500\r\n");
  writeFile(directory_ / "TELVORIN.565", "565-0871,T\r\n");
  writeFile(directory_ / "TELVORIN.BAK", "old");
  const RunResult result = run({"update"});
  EXPECT_EQ(result.status, 58);
  EXPECT_EQ(result.errorOutput,
            "telvorin: the index file TELVORIN.CTR did not match TELVORIN.DAT, and was rebuilt "
            "from its blocks.\n"
            "telvorin: an earlier update did not finish and left TELVORIN.BAK behind, the "
            "store before it, which no other name holds; nothing was changed: mv TELVORIN.BAK "
            "TELVORIN.OLD keeps it as a generation; then run again.\n");
  EXPECT_EQ(file("TELVORIN.CTR"), "1,1\r\n2,999\r\n");
  EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
}

// An update from TELVORIN.TXT replaces the index and reads no old block:
// the start leaves a stale index unchecked, and says nothing of it.
TEST_F(RunTest, AnUpdateFromTheFullTextLeavesAStaleIndexToItsReplacement) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,500\r\n");
  writeFile(directory_ / "TELVORIN.TXT", "565-0871,T\r\n");
  const RunResult result = run({"update"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_EQ(file("TELVORIN.CTR"), "1,565\r\n");
}

// With TELVORIN.TXT beside prefix text files the update reads neither: the
// other kind would later put old lines back over the edits.
TEST_F(RunTest, FullTextFileBesidePrefixTextFilesRefusesTheUpdateAndNamesThem) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
  const std::string fullText = "001-0001,A\r\n565-0871,edited\r\n999-0000,Z\r\n";
  writeFile(directory_ / "TELVORIN.TXT", fullText);
  writeFile(directory_ / "TELVORIN.565", "565-0871,T\r\n");
  writeFile(directory_ / "TELVORIN.999", "999-0000,Z\r\n");
  const std::vector<std::string> before = files();
  const RunResult result = run({"update"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errorOutput,
            "telvorin: update refused, nothing was changed: it reads TELVORIN.TXT or the prefix "
            "text files, not both, and both are here: TELVORIN.TXT TELVORIN.565 TELVORIN.999; "
            "remove the ones that do not hold the edits and run the update again.\n");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
  EXPECT_EQ(file("TELVORIN.TXT"), fullText);
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n");
}

// A UTF-8 file, as a Linux editor saves it, is packed as Shift-JIS; a
// character that has no Shift-JIS form refuses the whole update.
TEST_F(RunTest, TheUpdateConvertsAUtf8FileOrRefusesACharacterWithNoShiftJisForm) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
  const std::string utf8 = "565-0871,\xE6\x9C\xAD\xE5\xB9\x8C\n";  // 札幌
  writeFile(directory_ / "TELVORIN.565", "565-0001,T\n" + utf8 + "565-0002,\xF0\xA0\xAE\xB7\n");
  const std::vector<std::string> before = files();
  const RunResult refused = run({"update"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errorOutput,
            "telvorin: update refused, nothing was changed: line 3 of TELVORIN.565, read as "
            "UTF-8, has U+20BB7 at column 10, a character with no Shift-JIS form; mend the line "
            "and run the update again.\n");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());

  writeFile(directory_ / "TELVORIN.565", utf8);
  const RunResult done = run({"update"});
  EXPECT_EQ(done.status, 0) << done.errorOutput;
  writeFile(directory_ / "TELVORIN.565", "565-0871,\x8E\x44\x96\x79\r\n");
  const std::string converted = file("TELVORIN.DAT");
  EXPECT_EQ(run({"update"}).status, 0);
  EXPECT_EQ(file("TELVORIN.DAT"), converted);
}

// --utf-8 first: the rest is the command tail as without it, and every
// export of the run, also one chosen at a prompt, writes UTF-8 with LF line
// ends; --utf-8 update is the update.
TEST_F(RunTest, Utf8OptionWritesTheExportsOfTheTailOrThePromptInUtf8) {
  const std::string lines1 = "001-0001,\xE6\x9C\xAD\n";        // 札
  const std::string lines565 = "565-0871,\xE5\xB9\x8C\x41\n";  // 幌A
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::pair<const char*, std::string>> files;  // besides the store
  } cases[] = {
      {{"--utf-8", "565"}, "", {{"TELVORIN.565", lines565}}},
      {{"--utf-8", "all"}, "", {{"TELVORIN.TXT", lines1 + lines565}}},
      {{"--utf-8", "1,565"}, "", {{"TELVORIN.001", lines1}, {"TELVORIN.565", lines565}}},
      {{"--utf-8"}, "565\r", {{"TELVORIN.565", lines565}}},
      {{"--utf-8"}, "\r", {{"TELVORIN.TXT", lines1 + lines565}}},
      {{"565", "--utf-8"}, "", {}},  // the tail "565 --UTF-8", whose item "F-8" is no prefix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back() + c.input);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    writeFile(directory_ / "TELVORIN.DAT",
              blockOf({entry(1, 1, "\x8E\x44"), entry(565, 871, "\x96\x79\x41")}));
    const RunResult result = run(c.arguments, c.input);
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    std::vector<std::string> expected = {"TELVORIN.CTR", "TELVORIN.DAT"};
    for (const auto& [name, bytes] : c.files) {
      expected.push_back(name);
      EXPECT_EQ(file(name), bytes) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
  }
  const std::string store = file("TELVORIN.DAT");
  writeFile(directory_ / "TELVORIN.565", lines565);
  EXPECT_EQ(run({"--utf-8", "update"}).status, 0);
  EXPECT_EQ(file("TELVORIN.DAT"), store);
  EXPECT_FALSE(fs::exists(directory_ / "TELVORIN.565"));
}

// A text that would not come back from UTF-8 as it is stored refuses the
// UTF-8 export: no file is written or replaced. The export without --utf-8
// still writes it.
TEST_F(RunTest, Utf8ExportOfATextThatWouldNotComeBackIsRefused) {
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {"\x96\x79\xED\x40",  // 幌 and the NEC-selected 0xED40, which comes back as 0xFA5C
       "telvorin: UTF-8 export refused, nothing was written: line 1 of TELVORIN.565 (565-0871) "
       "has 0xED40 at column 11, which UTF-8 gives back as 0xFA5C; export without --utf-8 and "
       "edit the file in Shift-JIS.\n"},
      {"\x96\x79\xFD",
       "telvorin: UTF-8 export refused, nothing was written: line 1 of TELVORIN.565 (565-0871) "
       "has 0xFD at column 11, which is not Shift-JIS; export without --utf-8 and edit the file "
       "in Shift-JIS.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    writeFile(directory_ / "TELVORIN.DAT", blockOf({entry(565, 871, c.text)}));
    writeFile(directory_ / "TELVORIN.CTR", "1,565\r\n");
    writeFile(directory_ / "TELVORIN.565", "565-0871,mine\r\n");
    const RunResult refused = run({"--utf-8", "565"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errorOutput, c.line);
    EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.565", "TELVORIN.CTR", "TELVORIN.DAT"}));
    EXPECT_EQ(file("TELVORIN.565"), "565-0871,mine\r\n");
    fs::remove(directory_ / "TELVORIN.565");
    EXPECT_EQ(run({"565"}).status, 0);
    EXPECT_EQ(file("TELVORIN.565"), "565-0871," + c.text + "\r\n");
  }
}

// An update that leaves the store with fewer than half its blocks, or a
// prefix with fewer than half its entries, completes and says so.
TEST_F(RunTest, AnUpdateThatLeavesLessThanHalfSaysWhatWent) {
  std::string text;
  for (int suffix = 1; suffix <= 4; ++suffix) {
    text += "001-000" + std::to_string(suffix) + "," + std::string(3000, 'a') + "\r\n";
  }
  for (int suffix = 1; suffix <= 4; ++suffix) text += "565-000" + std::to_string(suffix) + ",b\r\n";
  const struct {
    const char* name;
    const char* bytes;
    std::string line;
  } cases[] = {
      {"TELVORIN.TXT", "565-0001,b\r\n",
       "telvorin: TELVORIN.DAT has 1 of its 4 blocks left after the update from TELVORIN.TXT (3 "
       "went); the store before it is in TELVORIN.OLD.\n"},
      {"TELVORIN.565", "565-0001,b\r\n",
       "telvorin: TELVORIN.565 held 1 of the 4 entries of prefix 565, and the update left that "
       "many (3 went); the store before it is in TELVORIN.OLD.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    writeFile(directory_ / "TELVORIN.DAT", "");
    writeFile(directory_ / "TELVORIN.TXT", text);
    ASSERT_EQ(run({"update"}).status, 0);
    const std::string before = file("TELVORIN.DAT");
    writeFile(directory_ / c.name, c.bytes);
    const RunResult result = run({"update"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, c.line);
    EXPECT_EQ(file("TELVORIN.OLD"), before);
  }
}

// Beside the fixed bytes of standard output, one plain line on standard
// error says what happened and what to do.
TEST_F(RunTest, StopsSayOnStandardErrorWhatToDo) {
  const std::string damagedIndex =
      "the index file TELVORIN.CTR is damaged: remove TELVORIN.CTR and the next run rebuilds it.";
  const struct {
    std::vector<std::pair<const char*, const char*>> files;  // beside the store
    int status;
    std::string line;
  } cases[] = {
      {{{"TELVORIN.TXT", ""}},
       5,
       "the text files hold no entry, so there is nothing to pack; nothing was changed: put the "
       "entries back and run the update again."},
      {{{"TELVORIN.TXT", "565-0871,T\r\n"}, {"TELVORIN.BAK", "old"}},
       58,
       "an earlier update did not finish and left TELVORIN.BAK behind, the store before it, which "
       "no other name holds; nothing was changed: mv TELVORIN.BAK TELVORIN.OLD keeps it as a "
       "generation; then run again."},
      {{{"TELVORIN.CTR", "1,1\r\n2\r\n"}}, 62, damagedIndex},
      {{{"TELVORIN.CTR", "1,1\r\n2,99999\r\n"}}, 6, damagedIndex},
  };
  for (const auto& c : cases) {
    makeStore();
    for (const auto& [name, bytes] : c.files) writeFile(directory_ / name, bytes);
    const RunResult result = run({"update"});
    EXPECT_EQ(result.status, c.status) << c.line;
    EXPECT_EQ(result.errorOutput, "telvorin: " + c.line + "\n");
    for (const std::string& name : files()) fs::remove(directory_ / name);
  }
}

// A closed standard descriptor reads as the end of input and takes what is
// written to it; the program's files never take its number.
TEST_F(RunTest, ClosedStandardDescriptorsAreNeverTakenForFiles) {
  const std::string fullText = "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n";
  const std::string index = "1,1\r\n2,999\r\n";
  // Read as keys, this store's bytes hold an Enter for the update prompt.
  const std::string enterInStore = blockOf({entry(1, 1, "\r")}) + blockOf({entry(999, 0, "Z")});
  const std::string withTxt[] = {"TELVORIN.210", "TELVORIN.CTR", "TELVORIN.DAT", "TELVORIN.TXT"};
  struct Case {
    std::vector<int> closed;
    std::vector<std::string> arguments;
    std::string store;
    std::string index;
    int status;
    bool exported;
  };
  const Case cases[] = {
      {{0}, {}, enterInStore, index, 0, false},
      {{1}, {"all"}, storeBytes(), index, 0, true},
      // The refusal's line goes to standard error.
      {{2}, {"update"}, storeBytes(), index, 1, false},
      {{0, 1, 2}, {"all"}, storeBytes(), index, 0, true},
      // The error stop's line goes to standard output.
      {{0, 1, 2}, {"all"}, storeBytes(), index + "\r\n", 62, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.closed) + " " + std::to_string(c.status));
    for (const std::string& name : files()) fs::remove(directory_ / name);
    writeFile(directory_ / "TELVORIN.DAT", c.store);
    writeFile(directory_ / "TELVORIN.CTR", c.index);
    // The update refuses a line without code field.
    writeFile(directory_ / "TELVORIN.210", c.status == 1 ? "no code\r\n" : "210-0001,edited\r\n");
    const std::string text210 = file("TELVORIN.210");
    const RunResult result = finish(start(c.arguments, "", "", {c.closed}));
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_EQ(files(),
              std::vector<std::string>(std::begin(withTxt), std::end(withTxt) - !c.exported));
    EXPECT_EQ(file("TELVORIN.DAT"), c.store);
    EXPECT_EQ(file("TELVORIN.CTR"), c.index);
    EXPECT_EQ(file("TELVORIN.210"), text210);
    if (c.exported) {
      EXPECT_EQ(file("TELVORIN.TXT"), fullText);
    }
  }
}

// Past a file size limit a write fails as on a full disk, and the run undoes
// what it wrote, instead of being killed in the middle.
TEST_F(RunTest, FileSizeLimitEndsTheRunAsADiskFullWithNothingChanged) {
  const std::string edited = "565-0871,edited\r\n";
  struct Case {
    std::vector<std::string> arguments;
    rlim_t limit;
  };
  for (const Case& c : {Case{{"update"}, 100}, Case{{"all"}, 20}, Case{{"565"}, 20}}) {
    SCOPED_TRACE(c.arguments[0]);
    for (const std::string& name : files()) fs::remove(directory_ / name);
    makeStore();
    writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n");
    if (c.arguments[0] == "update") writeFile(directory_ / "TELVORIN.565", edited);
    const std::vector<std::string> before = files();
    const RunResult result = finish(start(c.arguments, "", "", {{}, c.limit}));
    EXPECT_EQ(result.status, 61) << result.output;
    EXPECT_EQ(files(), before);
    EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
  }
}

}  // namespace
}  // namespace telvorin
