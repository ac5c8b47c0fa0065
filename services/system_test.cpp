/*
 * Tests the system call wrappers against real files, a real pipe and planned failures. The table
 * test sets a fault plan for each case, runs one small file operation and compares the number and
 * errno of the raised error with the expected pair. The other tests call the wrappers directly and
 * look at return values, errno and the bytes left on disk. Fault plan and call counts are shared
 * by the whole process: a plan is used up by the call it hits, so each further failure needs a new
 * one, counted from the moment it is set.
 */
#include "services/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "tests/file_test_support.h"
#include "tests/test_support.h"

namespace telvorin {
namespace {

using SystemTest = ScratchDirectoryTest;

// Operations of the program on the files of the scratch directory, each
// making the call that a fault plan fails.
void openInput() {
  // A is a plain file in every case, so a refusal such as ENXIO or ELOOP comes from the plan and
  // not from the file.
  openFile("A", FileMode::input, 1);
}
void readInput() {
  // A read plan lets this open through, since each kind of call is counted apart.
  openFile("A", FileMode::input, 1);
  atEndOfFile(1);
}
void writeOutput() {
  openFile("B", FileMode::output, 2);
  writeLine(2, "x");
  // Needed for the case that plans a failing close: without it the operation might end before such
  // a call is made.
  closeFiles();
}
void replaceWithA() {
  replaceFile(currentPlace("A"), currentPlace("B"));
}
void linkA() {
  linkFile(currentPlace("A"), currentPlace("B"));
}
void removeA() {
  removeFile(currentPlace("A"));
}
void lockSub() {
  // Serves both the directory and the lock cases; the plan decides which of the two steps is
  // refused.
  lockedDirectoryAt("SUB");
}

// The number that telvorin(1) gives for each failure a user may meet, as a
// real operation raises it when the system refuses its call.
TEST_F(SystemTest, EachRefusedCallRaisesTheNumberOfItsFailure) {
  struct Case {
    const char* what;
    void (*operation)();
    SystemCall call;
    int errnoValue;
    int number;
  };
  // The number depends on the call as well as on errno: EACCES gives 75 for open and unlink but 5
  // for link, and EINVAL gives 57 for write but 64 for rename.
  const Case cases[] = {
      {"no permission to open", openInput, SystemCall::open, EACCES, 75},
      {"a FIFO without reader", openInput, SystemCall::open, ENXIO, 75},
      {"a link not followed", openInput, SystemCall::open, ELOOP, 75},
      {"open on a read-only file system", openInput, SystemCall::open, EROFS, 70},
      {"a busy file", openInput, SystemCall::open, ETXTBSY, 70},
      {"a missing directory on the path", openInput, SystemCall::open, ENOTDIR, 76},
      {"no file handle left", openInput, SystemCall::open, EMFILE, 67},
      {"the system's handles used up", openInput, SystemCall::open, ENFILE, 67},
      {"a name too long", openInput, SystemCall::open, ENAMETOOLONG, 64},
      {"a name the file system refuses", openInput, SystemCall::open, EILSEQ, 64},
      {"no room for a new file", writeOutput, SystemCall::open, ENOSPC, 61},
      {"over the quota", writeOutput, SystemCall::write, EDQUOT, 61},
      {"past the file size limit", writeOutput, SystemCall::write, EFBIG, 61},
      {"a device refusing the write", writeOutput, SystemCall::write, EINVAL, 57},
      {"a full disk told at close", writeOutput, SystemCall::close, ENOSPC, 61},
      {"a failing device", readInput, SystemCall::read, EIO, 57},
      {"rename of a file gone", replaceWithA, SystemCall::rename, ENOENT, 53},
      {"rename across file systems", replaceWithA, SystemCall::rename, EXDEV, 74},
      {"rename on a read-only file system", replaceWithA, SystemCall::rename, EROFS, 70},
      {"no room for a name", replaceWithA, SystemCall::rename, ENOSPC, 61},
      {"rename into a missing directory", replaceWithA, SystemCall::rename, ENOTDIR, 76},
      {"rename refused as invalid", replaceWithA, SystemCall::rename, EINVAL, 64},
      {"rename on a failing device", replaceWithA, SystemCall::rename, EIO, 57},
      {"rename of a busy file", replaceWithA, SystemCall::rename, EBUSY, 5},
      {"a second name that exists", linkA, SystemCall::link, EEXIST, 58},
      {"a second name refused", linkA, SystemCall::link, EACCES, 5},
      {"a second name on a read-only file system", linkA, SystemCall::link, EROFS, 70},
      {"no room for a second name", linkA, SystemCall::link, EDQUOT, 61},
      {"removal refused", removeA, SystemCall::unlink, EACCES, 75},
      {"removal of a busy file", removeA, SystemCall::unlink, EBUSY, 75},
      {"removal on a read-only file system", removeA, SystemCall::unlink, EROFS, 70},
      {"another run holds the directory", lockSub, SystemCall::lock, EWOULDBLOCK, 70},
      {"no lock to be had", lockSub, SystemCall::lock, ENOLCK, 57},
      {"a directory that cannot be opened", lockSub, SystemCall::directory, EIO, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("A", "a\r\n");
    // Returns false without throwing when SUB is still there from an earlier case.
    std::filesystem::create_directory("SUB");
    // Set after the files are laid out; failAt 1 means the next call of this kind, however many
    // were counted before.
    setFaultPlan({c.call, 1, c.errnoValue});
    const RunTimeError error = errorOf(c.operation);
    EXPECT_EQ(error.number, c.number);
    // Several errnos share one number (EACCES and ENXIO both give 75 on open), so the errno is
    // checked too.
    EXPECT_EQ(error.systemError, c.errnoValue);
    // Comes before the calls below, so that a plan the operation never reached cannot fail one of
    // them or leak into the next case.
    clearFaultPlan();
    abandonFiles();
    undoAll();
    releaseDirectories();
  }
}

TEST(ErrorNumberTest, RaiseCarriesTheNumberAndThePlace) {
  const Where here = Where::current();
  try {
    raiseSystemError(SystemCall::rename, EEXIST, here);
    // Reached only if the raise returned instead of throwing.
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 58);
    EXPECT_EQ(error.where.line(), here.line());
  }
}

TEST_F(SystemTest, PlannedFailureHitsTheChosenCallOnceAndCountsGoOn) {
  writeFileBytes("A", "x");
  EXPECT_EQ(systemCallCount(SystemCall::open), 0);
  const int first = systemOpen("A", O_RDONLY);
  ASSERT_GE(first, 0);
  // One open is counted so far, so the target is 1 + 2 = 3: the second open passes and the third
  // fails.
  setFaultPlan({SystemCall::open, 2, EMFILE});
  const int second = systemOpen("A", O_RDONLY);
  EXPECT_GE(second, 0);
  // Cleared so that EMFILE below can only come from the refused call.
  errno = 0;
  EXPECT_EQ(systemOpen("A", O_RDONLY), -1);
  EXPECT_EQ(errno, EMFILE);
  const int fourth = systemOpen("A", O_RDONLY);
  EXPECT_GE(fourth, 0);
  // The refused open counts too, hence 4 and not 3.
  EXPECT_EQ(systemCallCount(SystemCall::open), 4);
  EXPECT_EQ(systemCallCount(SystemCall::read), 0);

  setFaultPlan({SystemCall::close, 1, EIO});
  EXPECT_EQ(systemClose(first), -1);
  EXPECT_EQ(errno, EIO);
  // The descriptor is released all the same.
  EXPECT_EQ(fcntl(first, F_GETFD), -1);
  systemClose(second);
  systemClose(fourth);
}

TEST_F(SystemTest, ShortWriteMovesHalfAndReportsThatCount) {
  const int fd = systemOpen("A", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  // The errno is left 0 because a short write sets ENOSPC itself; half of 8 bytes is 4, so "abcd"
  // goes out.
  setFaultPlan({SystemCall::write, 1, 0, true});
  EXPECT_EQ(systemWrite(fd, "abcdefgh", 8), 4);
  EXPECT_EQ(errorNumberFor(SystemCall::write, errno), 61);
  // The first write used up the plan, so it is set anew. Offset 4 puts "ABCD" right behind "abcd".
  setFaultPlan({SystemCall::write, 1, 0, true});
  EXPECT_EQ(systemWriteAt(fd, "ABCDEFGH", 8, 4), 4);
  // No plan is left, so both bytes go out at offset 8, making ten bytes in all.
  EXPECT_EQ(systemWriteAt(fd, "xy", 2, 8), 2);
  systemClose(fd);
  EXPECT_EQ(readFileBytes("A"), "abcdABCDxy");
}

TEST_F(SystemTest, WriteToAFullDeviceIsShort) {
  const int fd = systemOpen("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  // The device refuses the very first write, so nothing has moved and the result is -1; a short
  // count comes back only after some bytes went out.
  EXPECT_EQ(systemWrite(fd, "abc", 3), -1);
  EXPECT_EQ(errorNumberFor(SystemCall::write, errno), 61);
  systemClose(fd);
}

TEST_F(SystemTest, RenameWithoutReplaceLeavesBothFiles) {
  writeFileBytes("OLD", "old");
  writeFileBytes("NEW", "new");
  errno = 0;
  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "OLD", kCurrentDirectory, "NEW", true), -1);
  // The same errno comes from renameat2 and from the fallback, where linkat refuses the existing
  // name.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readFileBytes("OLD"), "old");
  EXPECT_EQ(readFileBytes("NEW"), "new");

  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "OLD", kCurrentDirectory, "OTHER", true), 0);
  EXPECT_FALSE(std::filesystem::exists("OLD"));
  EXPECT_EQ(readFileBytes("OTHER"), "old");

  // Without noReplace the existing NEW is replaced without an error.
  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "OTHER", kCurrentDirectory, "NEW", false), 0);
  EXPECT_EQ(readFileBytes("NEW"), "old");
  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "MISSING", kCurrentDirectory, "X", true), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SystemTest, ListsRegularFilesAndLinksToThem) {
  writeFileBytes("PLAIN", "");
  std::filesystem::create_directory("FOLDER");
  std::filesystem::create_symlink("PLAIN", "TOFILE");
  std::filesystem::create_symlink("FOLDER", "TOFOLDER");
  // The stat that fails on this link must neither list it nor turn the whole listing into a
  // failure: errno is cleared before each readdir.
  std::filesystem::create_symlink("NOWHERE", "DANGLING");
  std::vector<std::string> names;
  ASSERT_EQ(listRegularFiles(names), 0);
  // The directory is read in no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PLAIN", "TOFILE"}));
}

TEST_F(SystemTest, WaitReadableSeesAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // A timeout of 0 looks once and returns at once: the pipe is still empty, so the answer is 0.
  EXPECT_EQ(systemWaitReadable(ends[0], 0), 0);
  ASSERT_EQ(systemWrite(ends[1], "k", 1), 1);
  // Waiting takes nothing out of the pipe; it only reports that the byte is there.
  EXPECT_EQ(systemWaitReadable(ends[0], 0), 1);
  EXPECT_FALSE(isTerminal(ends[0]));
  int rows = 0, columns = 0;
  EXPECT_FALSE(terminalSize(ends[0], rows, columns));
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace telvorin
