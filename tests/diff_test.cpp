// --diff as a user runs it: what the update would do, in lines and one of
// totals, with the status of diff(1), and nothing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/locale_support.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

// Runs the program with --diff on small stores and checks lines, totals and status: 0 for no
// difference, 1 for differences, 2 for a refusal. Without a further argument the store is compared
// with what the update would make of the text files; with one name, that block file is the old
// side and the store the new. Files have to be laid in the directory_ of ProgramRunTest before a
// run. Some tests also run a real update, to hold its refusals against those of --diff or to get
// the block files it keeps.
class DiffTest : public ProgramRunTest {
 protected:
  // The list is taken by value, so --diff can be put in front without changing the caller's. The
  // expected lines are in UTF-8, which the default locale asks for.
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
  // An edit counts as one entry removed and one added, so changing 0871 and adding 0872 gives 2
  // added and 1 removed. TELVORIN.565 speaks for prefix 565 alone, so 001 and 999 stay although it
  // lacks them; TELVORIN.TXT stands for the whole store, so leaving 565 out of it removes its 2
  // entries.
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
      {"a NUL byte",
       {{"TELVORIN.565", std::string("565-0871,T\r\n565-0801,AB\0CD\r\n", 29)}},
       2,
       "",
       refused +
           "line 2 of TELVORIN.565 (\"565-0801,AB\\x00CD\") holds a NUL byte, where the store "
           "would cut its text short; mend the line and run the update again.\n"},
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
    // The list above holds names only, so the block file's bytes are compared on their own.
    EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
  }
}

// The lines of standard error after the run-time error's own line, which
// --diff writes there and the update on its screen.
std::string plainLinesOf(const std::string& errorOutput) {
  // Without a newline find gives npos, and npos + 1 wraps to 0, so the text comes back whole.
  return errorOutput.starts_with("Error ") ? errorOutput.substr(errorOutput.find('\n') + 1)
                                           : errorOutput;
}

// --diff refuses whatever the update refuses, in the update's own line and
// with status 2, as both read the text files by one gather.
TEST_F(DiffTest, RefusesWhatTheUpdateRefusesInItsWords) {
  const std::string partBlock = storeBytes() + "xyz";
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"a line not in the form", {{"TELVORIN.565", "565-08a1,T\r\n"}}},
      {"a character cut in two", {{"TELVORIN.565", "565-0871,T\x81\r\n"}}},
      {"another prefix", {{"TELVORIN.565", "600-0001,x\r\n"}}},
      {"out of order", {{"TELVORIN.TXT", "565-0871,T\r\n001-0001,A\r\n"}}},
      {"a prefix out of range", {{"TELVORIN.TXT", "000-0001,A\r\n"}}},
      {"too long", {{"TELVORIN.TXT", "565-0871," + std::string(4096, 'L') + "\r\n"}}},
      {"both kinds", {{"TELVORIN.TXT", ""}, {"TELVORIN.565", ""}}},
      {"a part block", {{"TELVORIN.DAT", partBlock}, {"TELVORIN.565", "565-0871,T\r\n"}}},
      {"mixed encodings", {{"TELVORIN.565", "565-0871,\xE5\xA4\xA7\n565-0872,\x91\xE5\n"}}},
      {"no Shift-JIS form", {{"TELVORIN.565", "565-0871,\xF0\x9F\x98\x80\xE5\xA4\xA7\n"}}},
      {"a backup left", {{"TELVORIN.BAK", "old"}, {"TELVORIN.565", "565-0871,T\r\n"}}},
      {"no entry at all", {{"TELVORIN.TXT", "\r\n"}}},
      {"a directory under a generation", {{"TELVORIN.OLD.3/", ""}, {"TELVORIN.TXT", "1\r\n"}}},
      {"a text file set aside", {{"TELVORIN.565.gone", ""}, {"TELVORIN.565", "565\r\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both runs need the same start and an update may change files, so the directory is built anew
    // before each. The case's files go in after makeStore, which lets a case replace TELVORIN.DAT.
    const auto put = [&] {
      for (const std::string& name : files()) std::filesystem::remove_all(directory_ / name);
      makeStore();
      for (const auto& [name, bytes] : c.files) {
        // A trailing slash in a case's file name, as in TELVORIN.OLD.3/, asks for a directory.
        if (name.ends_with('/')) {
          std::filesystem::create_directory(directory_ / name);
        } else {
          writeFile(directory_ / name, bytes);
        }
      }
    };
    put();
    const RunResult compared = diff();
    put();
    const RunResult updated = run({"update"});
    EXPECT_NE(updated.status, 0);
    EXPECT_EQ(compared.status, 2);
    EXPECT_EQ(compared.output, "");
    // Looks at the text before its first line may be cut off; two empty texts would pass the
    // comparison below.
    EXPECT_NE(compared.errorOutput, "");
    EXPECT_EQ(plainLinesOf(compared.errorOutput), updated.errorOutput);
  }
}

// With no text file the update has nothing to do, whatever else is here.
TEST_F(DiffTest, NoTextFileIsNoChangeBesideALeftBackup) {
  makeStore();
  writeFile(directory_ / "TELVORIN.BAK", "old");
  const RunResult result = diff();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "0 prefixes changed, 0 entries added, 0 entries removed\n");
  EXPECT_EQ(result.errorOutput, "");
}

// A text that changes bytes but not characters (NEC's ∵ 87 9A for the JIS
// row's 81 E6) is followed by a line that says so, whichever line of the
// run it was removed as.
TEST_F(DiffTest, LinesThatLookAlikeAreFollowedByTheirBytes) {
  writeFile(
      directory_ / "TELVORIN.DAT",
      blockOf({entry(568, 3, "\x87\x9A"), entry(568, 4, "\xEE\xE0\x87\x9A"), entry(568, 5, "x")}));
  writeFile(directory_ / "TELVORIN.568",
            "568-0003,\x81\xE6\r\n568-0004,\xFB\xFC\x81\xE6\r\n568-0005,y\r\n");
  const RunResult result = diff();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "-568-0003,∵\n-568-0004,髙∵\n-568-0005,x\n"
            "+568-0003,∵\n  same characters, other bytes: 87 9A -> 81 E6\n"
            "+568-0004,髙∵\n  same characters, other bytes: EE E0 -> FB FC, 87 9A -> 81 E6\n"
            "+568-0005,y\n"
            "1 prefix changed, 3 entries added, 3 entries removed\n");
  EXPECT_EQ(result.errorOutput, "");
}

// After an update, the block file it kept shows what it did; the C locale
// has the lines in UTF-8.
TEST_F(DiffTest, AnotherBlockFileIsComparedWithTheStore) {
  makeStore();
  writeFile(directory_ / "TELVORIN.565", "565-0871,\x91\xE5\r\n");
  // The run below needs the TELVORIN.OLD that this update leaves, so a failure ends the test here.
  ASSERT_EQ(run({"update"}).status, 0);
  const RunResult result = diff({"TELVORIN.OLD"}, "C");
  EXPECT_EQ(result.status, 1);
  // The named file is the old side, so its two entries of 565 are removed and the store's single
  // one is added.
  EXPECT_EQ(result.output,
            "-565-0871,T\n-565     ,\n+565-0871,大\n"
            "1 prefix changed, 1 entry added, 2 entries removed\n");
  EXPECT_EQ(diff({"TELVORIN.DAT"}).status, 0);
  // Two updates later the same store is a generation further back.
  for (const char* edit : {"565-0871,A\r\n", "565-0871,\x91\xE5\r\n"}) {
    // The first edit moves the store away and the second brings 大 back, so the store again holds
    // what result was taken from. Meanwhile the block file first kept as TELVORIN.OLD has moved on
    // to TELVORIN.OLD.3.
    writeFile(directory_ / "TELVORIN.565", edit);
    ASSERT_EQ(run({"update"}).status, 0);
  }
  EXPECT_EQ(diff({"TELVORIN.OLD.3"}, "C").output, result.output);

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
  // Naming a file that is not there must not create it.
  EXPECT_FALSE(std::filesystem::exists(directory_ / "missing"));
}

// Bytes of no store compare with nothing: a file cut short of whole
// blocks, the index, random bytes, a block that does not decode.
TEST_F(DiffTest, AFileThatIsNoBlockFileIsRefused) {
  makeStore();
  // Two whole blocks long, so the length is accepted and the refusal has to come from the content.
  std::string random(2 * 4096, '\0');
  uint32_t state = 12345;
  for (char& byte : random) {
    // A fixed seed gives the same bytes on every run, and unsigned arithmetic wraps at 32 bits by
    // definition. The top byte is taken because the low bits of such a generator repeat after
    // short periods: the first state is 3554416254, which gives 211.
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 24);
  }
  const std::string head = "telvorin: --diff ";
  const std::string tail = "; name a block file, such as TELVORIN.OLD.\n";
  const std::string noEntry =
      " does not begin with an entry: bytes 1 to 3 are no mark and prefix 1 to 999";
  // The first two cases fail on length: 4095 is one byte short of a block, and the index is 5 + 7
  // = 12 bytes. The other two have a whole number of blocks and fail on content. In the last,
  // blocks 1 and 2 are sound and block 3 is refused, so checking the first block alone would not
  // do.
  const struct {
    const char* name;
    std::string bytes;
    std::string errorOutput;
  } cases[] = {
      {"cut", storeBytes().substr(0, 4095),
       head +
           "cut: cut is not a block file: its length, 4095 bytes, is not a whole number of "
           "blocks of 4096 bytes" +
           tail},
      {"TELVORIN.CTR", "1,1\r\n2,999\r\n",
       head +
           "TELVORIN.CTR: TELVORIN.CTR is not a block file: its length, 12 bytes, is not a "
           "whole number of blocks of 4096 bytes" +
           tail},
      {"random", random, head + "random: random is not a block file: block 1" + noEntry + tail},
      {"blanks after", storeBytes() + std::string(4096, ' '),
       head + "blanks after: blanks after is not a block file: block 3" + noEntry + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(directory_ / c.name, c.bytes);
    const RunResult refused = diff({c.name});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errorOutput, c.errorOutput);
  }
  // An empty file is a store of no blocks.
  writeFile(directory_ / "empty", "");
  // Zero bytes are a whole number of blocks, so the length is accepted and the store's 4 entries
  // in 3 prefixes all count as added.
  EXPECT_EQ(diff({"empty"}, "C").output,
            "+001-0001,A\n+565-0871,T\n+565     ,\n+999-0000,Z\n"
            "3 prefixes changed, 4 entries added, 0 entries removed\n");
}

// An EUC-JP terminal gets its own bytes from --diff and --find, and its
// keys are read in them.
TEST_F(DiffTest, AnEucJpLocaleGetsEucJpLines) {
  const std::filesystem::path locales = root_ / "locales";
  if (!buildJapaneseLocale(locales, "EUC-JP", "ja_JP.eucJP")) GTEST_SKIP() << "no localedef";
  ChildSetting setting;
  setting.locale = "ja_JP.eucJP";
  // LOCPATH points the child's C library to the locale just built, which the system may not have.
  setting.environment = {"LOCPATH=" + locales.string()};
  makeStore();
  const std::string town = "\xC2\xE7\xBA\xE5";  // 大阪 in EUC-JP
  // The text file holds 大阪 in Shift-JIS, 91 E5 8D E3, and the expected line has it as C2 E7 BA E5,
  // so the output must be converted and not copied.
  writeFile(directory_ / "TELVORIN.565", "565-0871,\x91\xE5\x8D\xE3\r\n565     ,\r\n");
  const RunResult diffed = finish(start({"--diff"}, "", "", setting));
  EXPECT_EQ(diffed.status, 1);
  EXPECT_EQ(diffed.output, "-565-0871,T\n+565-0871," + town +
                               "\n1 prefix changed, 1 entry added, 1 entry removed\n");
  // Puts the new text into the store, where the EUC-JP key of the next run has to match it
  // although the stored bytes differ.
  ASSERT_EQ(run({"update"}).status, 0);
  const RunResult found = finish(start({"--find", town}, "", "", setting));
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.output, "565-0871," + town + "\n");
}

}  // namespace
}  // namespace telvorin
