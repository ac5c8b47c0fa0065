/*
 * Checks the wording shown to the user when a run stops, in two tables of inputs and expected
 * lines. The first builds a RunTimeError from an error number, a file name and a system error and
 * passes it to plainErrorLine; the second passes an OwnStop with one fixed set of details to
 * plainStopLine. Both compare the whole string, with the "telvorin: " in front and the line end,
 * so a change of wording must be made here too.
 */
#include "services/plain_messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace telvorin {
namespace {

TEST(PlainMessagesTest, EachRunTimeErrorHasItsLine) {
  struct Case {
    int number;
    const char* fileName;
    // An errno value, or 0 for none. It can choose the advice: 5 for TELVORIN.DAT with 0 says that
    // there is nothing to pack, while the same with EACCES gets the general line.
    int systemError;
    const char* line;
  };
  // The number alone does not decide the line. 58 with TELVORIN.BAK points to RECOVERY, while 58
  // with TELVORIN.TXT and the same EEXIST falls back to ERRORS. Words such as "Permission denied"
  // are the system's own text for the errno, so these rows expect its English wording.
  const Case cases[] = {
      {58, "TELVORIN.BAK", EEXIST,
       "an earlier update did not finish and left TELVORIN.BAK behind; nothing was changed: see "
       "RECOVERY in telvorin(1)."},
      {62, "TELVORIN.CTR", 0,
       "the index file TELVORIN.CTR is damaged: remove TELVORIN.CTR and the next run rebuilds "
       "it."},
      {6, "TELVORIN.CTR", 0,
       "the index file TELVORIN.CTR is damaged: remove TELVORIN.CTR and the next run rebuilds "
       "it."},
      {13, "TELVORIN.CTR", 0,
       "the index file TELVORIN.CTR is damaged: remove TELVORIN.CTR and the next run rebuilds "
       "it."},
      // The same numbers from elsewhere blame no index, and no backup.
      {62, "TELVORIN.TXT", 0, "error 62 stopped the run: see ERRORS in telvorin(1)."},
      {6, "", 0, "error 6 stopped the run: see ERRORS in telvorin(1)."},
      {58, "TELVORIN.TXT", EEXIST, "error 58 stopped the run: see ERRORS in telvorin(1)."},
      {61, "TELVORIN.TXT", 0,
       "the disk is full (writing TELVORIN.TXT); nothing was changed: make room and run again."},
      {61, "TELVORIN.DAT.new", ENOSPC,
       "the disk is full (writing TELVORIN.DAT.new); nothing was changed: make room and run "
       "again."},
      {70, "TELVORIN.LCK", EWOULDBLOCK,
       "another telvorin is working in this directory: wait until it ends, then run again."},
      {70, "", 0,
       "another telvorin is working in this directory: wait until it ends, then run again."},
      {70, "TELVORIN.TXT", EROFS, "TELVORIN.TXT: Read-only file system; telvorin must write here."},
      {75, "TELVORIN.001", EACCES,
       "TELVORIN.001: Permission denied; check the permissions of the file and of this "
       "directory."},
      {75, "TELVORIN.TXT", EISDIR,
       "TELVORIN.TXT: Is a directory; move it out of the way and run again."},
      {75, "TELVORIN.565", 0,
       "TELVORIN.565 is not a regular file: move it out of the way and run again."},
      {53, "TELVORIN.045", ENOENT,
       "TELVORIN.045: No such file or directory; it was there when the run started: run again."},
      {53, "", 0, "a file: no reason given; it was there when the run started: run again."},
      {5, "TELVORIN.DAT", 0,
       "the text files hold no entry, so there is nothing to pack; nothing was changed: put the "
       "entries back and run the update again."},
      {5, "TELVORIN.DAT", EACCES, "error 5 stopped the run: see ERRORS in telvorin(1)."},
      {kInternalError, "", 0,
       "an internal error stopped the run: please report it with the line above."},
      {12, "", 0, "error 12 stopped the run: see ERRORS in telvorin(1)."},
  };
  for (const Case& c : cases) {
    // The place only completes the error; no expected line mentions it.
    const RunTimeError error{c.number, Where::current(), c.fileName, c.systemError};
    // Several rows share a number, so a failure names the file as well. The loop goes on after a
    // mismatch and reports every wrong row in one run.
    EXPECT_EQ(plainErrorLine(error), std::string("telvorin: ") + c.line + "\n")
        << c.number << " " << c.fileName;
  }
}

TEST(PlainMessagesTest, EachOwnStopHasItsLine) {
  struct Case {
    OwnStop stop;
    const char* line;
  };
  // Nothing walks the values of OwnStop, so a new one is tested only once it has a row here.
  const Case cases[] = {
      {OwnStop::missingBlockFile,
       "no TELVORIN.DAT here: run telvorin in the directory that holds it."},
      {OwnStop::prefixOutOfRange,
       "update refused, nothing was changed: line 12 of TELVORIN.045 has a prefix outside 1 to "
       "999; mend the line and run the update again."},
      {OwnStop::prefixOutOfOrder,
       "update refused, nothing was changed: line 12 of TELVORIN.045 has a prefix below the one "
       "of the line before; mend the line and run the update again."},
      {OwnStop::lineTooLong,
       "update refused, nothing was changed: line 12 of TELVORIN.045 has a text longer than 4090 "
       "bytes; mend the line and run the update again."},
      {OwnStop::changedWhileRead,
       "update refused, nothing was changed: TELVORIN.045 changed while it was read; run the "
       "update again once it is saved."},
      {OwnStop::keptAfterRead, "TELVORIN.045 was kept, not deleted: it changed after it was read."},
      {OwnStop::keptAside,
       "TELVORIN.045 was kept as TELVORIN.045.gone, not deleted: it changed after it was read, "
       "and a new TELVORIN.045 took its name meanwhile; merge the two into TELVORIN.045."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plainStopLine(c.stop, "TELVORIN.045", 12, "TELVORIN.045.gone"),
              std::string("telvorin: ") + c.line + "\n");
  }
}

}  // namespace
}  // namespace telvorin
