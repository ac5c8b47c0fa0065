#include <cerrno>
#include <string>

#include "services/file_test_support.h"
#include "services/files.h"

namespace telvorin {
namespace {

constexpr int kRecordLength = 4096;

using RecordFilesTest = ScratchDirectoryTest;

std::string patternBytes(int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i % 251 + 1));
  return bytes;
}

std::string viewBytes(int number) {
  const std::span<const uint8_t> view = recordView(number);
  return {view.begin(), view.end()};
}

TEST_F(RecordFilesTest, RecordsPastTheEndOfTheFileReadAsZeros) {
  const std::string file = patternBytes(10000);
  putFile("TELVORIN.DAT", file);
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  struct Case {
    int32_t record;
    std::string bytes;
  };
  const Case cases[] = {
      {1, file.substr(0, kRecordLength)},
      {3, file.substr(2 * kRecordLength) + std::string(2288, '\0')},
      {4, std::string(kRecordLength, '\0')},
      {2, file.substr(kRecordLength, kRecordLength)},
      {100000, std::string(kRecordLength, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    clearFaultPlan();
    readRecord(1, c.record);
    EXPECT_EQ(viewBytes(1), c.bytes);
    EXPECT_EQ(systemCallCount(SystemCall::read), 1);
  }
}

// The buffer keeps the record last read or written as the file has it, so
// reading it again needs no system call; a changed buffer is read anew.
TEST_F(RecordFilesTest, ReadingTheRecordTheBufferHoldsNeedsNoSystemCall) {
  putFile("TELVORIN.DAT", patternBytes(2 * kRecordLength));
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  struct Step {
    const char* what;
    int32_t record;
    bool changeBufferFirst;
    int reads;
  };
  const Step steps[] = {
      {"first read", 2, false, 1},         {"same record", 2, false, 0},
      {"other record", 1, false, 1},       {"back again", 2, false, 1},
      {"after setRecordText", 2, true, 1}, {"then held again", 2, false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.changeBufferFirst) setRecordText(1, "changed");
    clearFaultPlan();
    readRecord(1, step.record);
    EXPECT_EQ(systemCallCount(SystemCall::read), step.reads);
    EXPECT_EQ(
        viewBytes(1),
        patternBytes(2 * kRecordLength).substr((step.record - 1) * kRecordLength, kRecordLength));
  }
  setRecordText(1, "written");
  writeRecord(1, 1);
  clearFaultPlan();
  readRecord(1, 1);
  EXPECT_EQ(systemCallCount(SystemCall::read), 0);
  EXPECT_EQ(viewBytes(1), "written" + std::string(kRecordLength - 7, ' '));
}

TEST_F(RecordFilesTest, RecordTextIsCutOrPaddedWithBlanks) {
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  const std::span<const uint8_t> view = recordView(1);
  setRecordText(1, "0123456789");
  EXPECT_EQ(viewBytes(1), "0123456789" + std::string(4086, ' '));
  setRecordText(1, std::string(kRecordLength + 10, 'x'));
  EXPECT_EQ(viewBytes(1), std::string(kRecordLength, 'x'));
  EXPECT_EQ(recordView(1).data(), view.data());  // the view is the buffer itself
}

TEST_F(RecordFilesTest, WrittenRecordsGrowTheFile) {
  openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
  EXPECT_EQ(fileLength(4), 0);
  setRecordText(4, "third");
  clearFaultPlan();
  writeRecord(4, 3);
  EXPECT_EQ(systemCallCount(SystemCall::write), 1);
  EXPECT_EQ(fileLength(4), 3 * kRecordLength);
  setRecordText(4, "first");
  writeRecord(4, 1);
  closeFiles();

  const std::string file = fileBytes("TELVORIN.NEW");
  EXPECT_EQ(file.substr(0, 5), "first");
  EXPECT_EQ(file.substr(kRecordLength, kRecordLength), std::string(kRecordLength, '\0'));
  EXPECT_EQ(file.substr(2 * kRecordLength, 5), "third");
}

TEST_F(RecordFilesTest, RefusedReadingAndWritingFallsBackToWritingOnly) {
  setFaultPlan({SystemCall::open, 1, EACCES, false});
  openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
  setRecordText(4, "x");
  writeRecord(4, 1);
  EXPECT_EQ(fileLength(4), kRecordLength);
  closeFiles();

  setFaultPlan({SystemCall::open, 1, EMFILE, false});
  EXPECT_EQ(errorNumberOf([] { openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength); }),
            67);
}

TEST_F(RecordFilesTest, FailedRecordWriteClosesTheFile) {
  struct Case {
    const char* what;
    FaultPlan plan;
    int number;
  };
  const Case cases[] = {
      {"short write", {SystemCall::write, 1, 0, true}, 61},
      {"disk full", {SystemCall::write, 1, ENOSPC, false}, 61},
      {"device failure", {SystemCall::write, 1, EIO, false}, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
    setFaultPlan(c.plan);
    EXPECT_EQ(errorNumberOf([] { writeRecord(4, 1); }), c.number);
    EXPECT_EQ(errorNumberOf([] { recordView(4); }), 52);
  }
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  setFaultPlan({SystemCall::read, 1, EIO, false});
  EXPECT_EQ(errorNumberOf([] { readRecord(1, 1); }), 57);
}

}  // namespace
}  // namespace telvorin
