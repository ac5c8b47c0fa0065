#include "services/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/test_support.h"

namespace telvorin {
namespace {

class SystemTest : public ScratchDirectoryTest {
 protected:
  static void writeFile(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST(ErrorNumberTest, EachFailureHasItsNumber) {
  struct Case {
    SystemCall call;
    int errnoValue;
    int number;
  };
  const Case cases[] = {
      {SystemCall::open, ENOENT, 53},   {SystemCall::unlink, ENOENT, 53},
      {SystemCall::rename, ENOENT, 53}, {SystemCall::rename, EEXIST, 58},
      {SystemCall::link, EEXIST, 58},   {SystemCall::write, ENOSPC, 61},
      {SystemCall::write, EDQUOT, 61},  {SystemCall::write, EFBIG, 61},
      {SystemCall::write, 0, 61},       {SystemCall::close, ENOSPC, 61},
      {SystemCall::rename, EXDEV, 74},  {SystemCall::open, EACCES, 75},
      {SystemCall::open, EPERM, 75},    {SystemCall::unlink, EACCES, 75},
      {SystemCall::unlink, EROFS, 70},  {SystemCall::open, EROFS, 70},
      {SystemCall::rename, EROFS, 70},  {SystemCall::link, EROFS, 70},
      {SystemCall::open, ETXTBSY, 70},  {SystemCall::open, EAGAIN, 70},
      {SystemCall::open, ENOTDIR, 76},  {SystemCall::rename, ENOTDIR, 76},
      {SystemCall::open, EMFILE, 67},   {SystemCall::open, ENFILE, 67},
      {SystemCall::open, ENOSPC, 61},   {SystemCall::open, ENAMETOOLONG, 64},
      {SystemCall::open, EDQUOT, 61},   {SystemCall::link, ENOSPC, 61},
      {SystemCall::link, EDQUOT, 61},   {SystemCall::rename, ENOSPC, 61},
      {SystemCall::open, EINVAL, 64},   {SystemCall::open, EILSEQ, 64},
      {SystemCall::rename, EINVAL, 64}, {SystemCall::write, EINVAL, 57},
      {SystemCall::read, EIO, 57},      {SystemCall::write, EIO, 57},
      {SystemCall::write, EPIPE, 57},   {SystemCall::rename, EDQUOT, 61},
      {SystemCall::open, EISDIR, 75},   {SystemCall::open, ENXIO, 75},
      {SystemCall::rename, EACCES, 5},  {SystemCall::rename, EBUSY, 5},
      {SystemCall::rename, EIO, 57},    {SystemCall::link, EPERM, 5},
      {SystemCall::sync, EBADF, 57},    {SystemCall::directory, EOVERFLOW, 57},
      {SystemCall::directory, EIO, 57}, {SystemCall::lock, EWOULDBLOCK, 70},
      {SystemCall::lock, ENOLCK, 57},   {SystemCall::open, ELOOP, 75},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorNumberFor(c.call, c.errnoValue), c.number)
        << "call " << static_cast<int>(c.call) << " errno " << c.errnoValue;
}

TEST(ErrorNumberTest, RaiseCarriesTheNumberAndThePlace) {
  const Where here = Where::current();
  try {
    raiseSystemError(SystemCall::rename, EEXIST, here);
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 58);
    EXPECT_EQ(error.where.line(), here.line());
  }
}

TEST_F(SystemTest, PlannedFailureHitsTheChosenCallOnceAndCountsGoOn) {
  writeFile("A", "x");
  EXPECT_EQ(systemCallCount(SystemCall::open), 0);
  const int first = systemOpen("A", O_RDONLY);
  ASSERT_GE(first, 0);
  setFaultPlan({SystemCall::open, 2, EMFILE});
  const int second = systemOpen("A", O_RDONLY);
  EXPECT_GE(second, 0);
  errno = 0;
  EXPECT_EQ(systemOpen("A", O_RDONLY), -1);
  EXPECT_EQ(errno, EMFILE);
  const int fourth = systemOpen("A", O_RDONLY);
  EXPECT_GE(fourth, 0);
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
  setFaultPlan({SystemCall::write, 1, 0, true});
  EXPECT_EQ(systemWrite(fd, "abcdefgh", 8), 4);
  EXPECT_EQ(errorNumberFor(SystemCall::write, errno), 61);
  setFaultPlan({SystemCall::write, 1, 0, true});
  EXPECT_EQ(systemWriteAt(fd, "ABCDEFGH", 8, 4), 4);
  EXPECT_EQ(systemWriteAt(fd, "xy", 2, 8), 2);
  systemClose(fd);
  EXPECT_EQ(readFile("A"), "abcdABCDxy");
}

TEST_F(SystemTest, WriteToAFullDeviceIsShort) {
  const int fd = systemOpen("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(systemWrite(fd, "abc", 3), -1);
  EXPECT_EQ(errorNumberFor(SystemCall::write, errno), 61);
  systemClose(fd);
}

TEST_F(SystemTest, RenameWithoutReplaceLeavesBothFiles) {
  writeFile("OLD", "old");
  writeFile("NEW", "new");
  errno = 0;
  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "OLD", kCurrentDirectory, "NEW", true), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readFile("OLD"), "old");
  EXPECT_EQ(readFile("NEW"), "new");

  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "OLD", kCurrentDirectory, "OTHER", true), 0);
  EXPECT_FALSE(std::filesystem::exists("OLD"));
  EXPECT_EQ(readFile("OTHER"), "old");

  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "OTHER", kCurrentDirectory, "NEW", false), 0);
  EXPECT_EQ(readFile("NEW"), "old");
  EXPECT_EQ(systemRenameAt(kCurrentDirectory, "MISSING", kCurrentDirectory, "X", true), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SystemTest, ListsRegularFilesAndLinksToThem) {
  writeFile("PLAIN", "");
  std::filesystem::create_directory("FOLDER");
  std::filesystem::create_symlink("PLAIN", "TOFILE");
  std::filesystem::create_symlink("FOLDER", "TOFOLDER");
  std::filesystem::create_symlink("NOWHERE", "DANGLING");
  std::vector<std::string> names;
  ASSERT_EQ(listRegularFiles(names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PLAIN", "TOFILE"}));
}

TEST_F(SystemTest, WaitReadableSeesAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(systemWaitReadable(ends[0], 0), 0);
  ASSERT_EQ(systemWrite(ends[1], "k", 1), 1);
  EXPECT_EQ(systemWaitReadable(ends[0], 0), 1);
  EXPECT_FALSE(isTerminal(ends[0]));
  int rows = 0, columns = 0;
  EXPECT_FALSE(terminalSize(ends[0], rows, columns));
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace telvorin
