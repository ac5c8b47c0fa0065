// --check as a user runs it: one fixture per finding, each run changing no
// file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/run_fixture.h"

namespace telvorin {
namespace {

// Builds a small store on disk, damages it in one way per case, runs the program with --check and
// compares status, standard output and standard error whole. The store, the runs and the helpers
// share the directory_ of ProgramRunTest. makeSoundStore comes first, the damage goes on top of
// it, and a snapshot on each side of the run shows whether a file changed. Status 0 means no
// finding, 1 findings, 2 no block file and 70 a directory locked exclusively.
class CheckTest : public ProgramRunTest {
 protected:
  // A line is a block number and the first prefix in that block. This index has to fit the two
  // blocks of makeStore, which begin with 1 and 999, or the sound store gets an index finding.
  static constexpr char kIndex[] = "1,1\r\n2,999\r\n";

  void makeSoundStore() {
    makeStore();
    writeFile(directory_ / "TELVORIN.CTR", kIndex);
  }

  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : files()) bytes[name] = file(name.c_str());
    return bytes;
  }
};

TEST_F(CheckTest, ASoundStoreHasNoFinding) {
  makeSoundStore();
  const RunResult result = run({"--check"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errorOutput, "");
}

TEST_F(CheckTest, EachFindingIsOneLineWithItsKind) {
  const std::string secondBlock = blockOf({entry(999, 0, "Z")});
  std::string strayAfterPadding = storeBytes();
  // Offset 4095 is the last byte of block 1; the finding counts from 1 and says byte 4096.
  strayAfterPadding[4095] = 'x';
  // The first entry takes 5 bytes of head and 1 of text, so its terminator is byte 7, where the
  // finding points; the second entry follows after six blanks. The NULs are appended as
  // characters, since a NUL inside a plain literal would end the string there.
  const std::string pastTheEnd =
      std::string(entry(1, 1, "A")) + '\0' + "      " + std::string(entry(2, 1, "B")) + '\0';
  const struct {
    const char* what;
    std::function<void()> make;
    std::string lines;
  } cases[] = {
      {"no terminator",
       [&] {
         // The 5 bytes of head and 4091 of text fill the 4096 bytes of block 1, so no terminator
         // fits, yet block 2 still starts where it should.
         writeFile(directory_ / "TELVORIN.DAT", entry(1, 1, std::string(4091, 'A')) + secondBlock);
       },
       "block: block 1 byte 1: no terminator: the text of the last entry runs to the block end\n"},
      {"entries past the end",
       [&] { writeFile(directory_ / "TELVORIN.DAT", blockOf({pastTheEnd}) + secondBlock); },
       "block: block 1 byte 7: 1 entries past the end of the entries, which the export and the "
       "update read\n"},
      {"bytes after the padding",
       [&] { writeFile(directory_ / "TELVORIN.DAT", strayAfterPadding); },
       "block: block 1 byte 4096: bytes after the padding: the blanks after the terminator are "
       "not all blanks\n"},
      {"part block",
       [&] { writeFile(directory_ / "TELVORIN.DAT", storeBytes() + std::string(100, ' ')); },
       "block: TELVORIN.DAT ends with a part block of 100 bytes, which no run reads; an update "
       "refuses the store\n"},
      {"part block and a text file",
       [&] {
         writeFile(directory_ / "TELVORIN.DAT", storeBytes() + std::string(100, ' '));
         writeFile(directory_ / "TELVORIN.565", "565-0871,T\r\n");
       },
       "block: TELVORIN.DAT ends with a part block of 100 bytes, which no run reads; an update "
       "refuses the store\n"
       "text-files: text files present: TELVORIN.565; the update would refuse them: the block "
       "file TELVORIN.DAT ends with a part block of 100 bytes; put back a whole copy of "
       "TELVORIN.DAT and run the update again.\n"},
      {"prefixes going down",
       [&] {
         writeFile(directory_ / "TELVORIN.DAT", secondBlock + blockOf({entry(1, 1, "A")}));
         // The index is rewritten to fit the swapped blocks, so that the falling order, 999 and
         // then 1, is the one finding left.
         writeFile(directory_ / "TELVORIN.CTR", "1,999\r\n2,1\r\n");
       },
       "order: block 2 begins with prefix 1 after prefix 999: a lookup through the index misses "
       "entries, and an update refuses the text\n"},
      {"index not matching", [&] { writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,998\r\n"); },
       "index: TELVORIN.CTR line 2 gives block 2 the first prefix 998; the block begins with "
       "999\n"},
      {"index missing a line and without one",
       [&] { writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n"); },
       "index: TELVORIN.CTR has no line for block 2\n"},
      {"no index", [&] { std::filesystem::remove(directory_ / "TELVORIN.CTR"); },
       "index: there is no TELVORIN.CTR: the next run builds it from the blocks\n"},
      {"index lines the start refuses",
       [&] { writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n3,5\r\n\r\n\xFF\x82\r\n"); },
       "index-line: TELVORIN.CTR line 3 names block 3, which TELVORIN.DAT does not have: the "
       "start skips it\n"
       "index-line: TELVORIN.CTR line 4 \"\" is not a block number and a prefix: the start "
       "refuses it\n"
       "index-line: TELVORIN.CTR line 5 \"\\xFF\\x82\" is not a block number and a prefix: the "
       "start refuses it\n"},
      {"leftovers",
       [&] {
         // The expected lines go by name, not by this order of creation: .565.gone, .565.new,
         // .BAK, .CTR.old.
         for (const char* name :
              {"TELVORIN.BAK", "TELVORIN.565.new", "TELVORIN.CTR.old", "TELVORIN.565.gone"})
           writeFile(directory_ / name, "x");
       },
       "leftover: TELVORIN.565.gone: a text file an update that did not finish was deleting; see "
       "RECOVERY in telvorin(1)\n"
       "leftover: TELVORIN.565.new: a file a run that did not finish was writing; see RECOVERY in "
       "telvorin(1)\n"
       "leftover: TELVORIN.BAK: the old block file of an update that did not finish; no other "
       "name holds it: mv TELVORIN.BAK TELVORIN.OLD\n"
       "leftover: TELVORIN.CTR.old: the index an update that did not finish set aside; see "
       "RECOVERY in telvorin(1)\n"},
      {"a backup that is the block file under a second name",
       [&] {
         // Both names lead to the same data, so the advice is rm; a backup with data of its own
         // gets a mv.
         std::filesystem::create_hard_link(directory_ / "TELVORIN.DAT",
                                           directory_ / "TELVORIN.BAK");
       },
       "leftover: TELVORIN.BAK: the old block file of an update that did not finish; a second "
       "name of TELVORIN.DAT, or empty: rm TELVORIN.BAK\n"},
      {"a backup of its own beside a TELVORIN.OLD",
       [&] {
         writeFile(directory_ / "TELVORIN.BAK", "x");
         // With this name taken, the mv advised in the leftovers case would overwrite it, so the
         // advice turns to another name and mv -n.
         writeFile(directory_ / "TELVORIN.OLD", "y");
       },
       "leftover: TELVORIN.BAK: the old block file of an update that did not finish; no other "
       "name holds it, and TELVORIN.OLD is taken: mv -n TELVORIN.BAK TELVORIN.BAK.1\n"},
      {"text files of both kinds",
       [&] {
         writeFile(directory_ / "TELVORIN.TXT", "565-0871,T\r\n");
         writeFile(directory_ / "TELVORIN.565", "565-0871,T\r\n");
       },
       "text-files: text files present: TELVORIN.565 TELVORIN.TXT; the update would refuse them: "
       "it reads TELVORIN.TXT or the prefix text files, not both, and both are here: "
       "TELVORIN.TXT TELVORIN.565; remove the ones that do not hold the edits and run the update "
       "again.\n"},
      {"an edited prefix text file",
       [&] { writeFile(directory_ / "TELVORIN.565", "565-0871,T\r\n565-0872,U\r\n"); },
       "text-files: text files present: TELVORIN.565; the update would add 1 entry and remove 1 "
       "entry in 1 prefix (telvorin --diff shows them)\n"},
      {"edited prefix text files",
       [&] {
         writeFile(directory_ / "TELVORIN.565", "565-0872,U\r\n565-0873,V\r\n");
         // An empty prefix text file leaves its prefix without entries: 999 loses 1 and 565 loses
         // its 2 old ones, which makes 3 removed against the 2 added.
         writeFile(directory_ / "TELVORIN.999", "");
       },
       "text-files: text files present: TELVORIN.565 TELVORIN.999; the update would add 2 entries "
       "and remove 3 entries in 2 prefixes (telvorin --diff shows them)\n"},
      {"the store's own lines",
       [&] { writeFile(directory_ / "TELVORIN.565", "565-0871,T\r\n565     ,\r\n"); },
       "text-files: text files present: TELVORIN.565; the update would change no entry\n"},
  };
  for (const auto& c : cases) {
    // A file left by the case before, such as a .BAK, would show up as a finding of this one.
    for (const std::string& name : files()) std::filesystem::remove(directory_ / name);
    makeSoundStore();
    c.make();
    const auto before = snapshot();
    const RunResult result = run({"--check"});
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.output, c.lines) << c.what;
    EXPECT_EQ(result.errorOutput, "") << c.what;
    // Catches a file added, removed or rewritten. In the case without an index it also shows that
    // --check leaves the building to the next run.
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

TEST_F(CheckTest, ChecksRunBesideOtherReadersButNotBesideARunThatWrites) {
  makeSoundStore();
  const int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY);
  // flock fails on the -1 of a failed open, so this covers both calls; LOCK_NB makes a conflict
  // fail instead of wait.
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  const RunResult beside = run({"--check"});
  EXPECT_EQ(beside.status, 0);
  EXPECT_EQ(beside.output, "");
  EXPECT_EQ(beside.errorOutput,
            "telvorin: another telvorin is reading this directory; --check ran beside it.\n");
  // On the same descriptor flock converts the shared lock into an exclusive one, which succeeds
  // only when no other process holds a lock here any more.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const RunResult refused = run({"--check"});
  EXPECT_EQ(refused.status, 70);
  EXPECT_EQ(refused.output, "");
  // Closing drops the lock, so the last run meets only the missing block file.
  close(fd);
  std::filesystem::remove(directory_ / "TELVORIN.DAT");
  const RunResult missing = run({"--check"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errorOutput,
            "telvorin: no TELVORIN.DAT here: run telvorin in the directory that holds it.\n");
}

}  // namespace
}  // namespace telvorin
