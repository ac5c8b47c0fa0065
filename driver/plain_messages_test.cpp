/*
 * Pins the exact wording users see on standard error when a run stops, so a change to a message
 * has to be made in both places. Errors are built by hand and passed to plainErrorLine, and one of
 * the program's own stops goes to plainStopLine; no store is opened and no system call has to
 * fail. The expected texts include the prefix "telvorin: " and the closing line feed, so these are
 * checked as well. The tests share no state and can run in any order.
 */
#include "driver/plain_messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace telvorin {
namespace {

// A system without glibc's CP932 converter cannot be made in a test run.
TEST(PlainMessagesTest, AMissingConverterSaysWhatStillWorks) {
  // The stop is passed in directly, so its text can be checked on a system that has the converter.
  // File name, count and second name keep their defaults, as this message has no place for them.
  EXPECT_EQ(plainStopLine(OwnStop::noFindConverter),
            "telvorin: this system has no converter from CP932 (Shift-JIS), which address text "
            "and UTF-8 output need; without it, run in a Shift-JIS locale, where the lines are the "
            "bytes as stored and a code can be looked up.\n");
}

TEST(PlainMessagesTest, EachRunTimeErrorHasItsLine) {
  // One row: the three values of a run-time error that decide its line, and the line they must
  // give.
  struct Case {
    int number;
    // Empty when the error names no file. It need not be a file in the directory: "standard
    // output" and a path such as /mnt/other/store.dat are used too, and change the advice.
    const char* fileName;
    // An errno value, or 0 when the system gave no reason. The system's own words are not shown in
    // each case: ENOSPC on TELVORIN.DAT.new gives "the disk is full", but on standard output "No
    // space left on device". Where they are shown, the row expects the C library's English
    // wording, so the test depends on it.
    int systemError;
    // Without the leading "telvorin: " and the line feed, which the loop adds.
    const char* line;
  };
  // The number alone does not choose the line, so a number has a row for each meaning tested.
  // Error 5 shows it: with TELVORIN.DAT and 0 there is nothing to pack, with no name and 0 the
  // block file is damaged, and with TELVORIN.DAT and EACCES the system refused a rename or second
  // name. A new special case needs its own row, and a neighbour with the same number to show that
  // it does not catch too much. Number 12 checks the general line.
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
      {6, "", 0,
       "a number is too large for its field: a prefix of the command line or a code field of a "
       "text file; mend it and run again."},
      {13, "", 0,
       "a number does not fit the % or & after it: a prefix of the command line or a code field "
       "of a text file; mend it and run again."},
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
      {5, "", 0,
       "the block file TELVORIN.DAT is damaged: a block lacks the mark that ends its texts; put "
       "back a good copy of TELVORIN.DAT and run again."},
      {5, "TELVORIN.DAT", EACCES,
       "TELVORIN.DAT: Permission denied; the system refused to rename it or give it a second "
       "name: check the permissions of its directory and run again."},
      {57, "TELVORIN.DAT", EIO,
       "TELVORIN.DAT: Input/output error; the device failed, or the directory could not be "
       "read: check the disk and run again."},
      {64, "", 0,
       "a symbolic link among telvorin's files leads to a path too long to use; make it lead to "
       "a shorter path and run again."},
      {64, "TELVORIN.TXT", ENAMETOOLONG,
       "TELVORIN.TXT: File name too long; give it, or the target of its symbolic link, a "
       "shorter plain name and run again."},
      {67, "TELVORIN.565", EMFILE,
       "TELVORIN.565: Too many open files; no file handle is left: close other programs, or "
       "raise the limit (ulimit -n), and run again."},
      {74, "/mnt/other/store.dat", EXDEV,
       "/mnt/other/store.dat: Invalid cross-device link; nothing was changed: the update needs "
       "TELVORIN.DAT on the file system of this directory, so move it here in place of its "
       "symbolic link and run again."},
      {76, "TELVORIN.TXT", ENOTDIR,
       "TELVORIN.TXT: Not a directory; a directory on its path is missing: mend the symbolic "
       "link that leads there and run again."},
      // The program's own use of its files.
      {52, "", 0,
       "an internal error (error 52) stopped the run: please report it with the line above."},
      {54, "", 0,
       "an internal error (error 54) stopped the run: please report it with the line above."},
      {63, "", 0,
       "an internal error (error 63) stopped the run: please report it with the line above."},
      // The run's own text, which is all it was asked for.
      {61, "standard output", ENOSPC,
       "standard output: No space left on device; send the output where it can be written and "
       "run again."},
      {57, "standard output", EPIPE,
       "standard output: Broken pipe; send the output where it can be written and run again."},
      {kInternalError, "", 0,
       "an internal error stopped the run: please report it with the line above."},
      {12, "", 0, "error 12 stopped the run: see ERRORS in telvorin(1)."},
  };
  for (const Case& c : cases) {
    // The source position is that of this line for all the rows, and no expected text holds it.
    const RunTimeError error{c.number, Where::current(), c.fileName, c.systemError};
    // EXPECT lets the loop go on after a mismatch, so one run shows all the rows that differ. The
    // number and name printed point to the row; the two rows for error 5 on TELVORIN.DAT share
    // both and are told apart by their texts. The std::string is needed, as two character pointers
    // cannot be joined with +.
    EXPECT_EQ(plainErrorLine(error), std::string("telvorin: ") + c.line + "\n")
        << c.number << " " << c.fileName;
  }
}

}  // namespace
}  // namespace telvorin
