/*
 * Exercises random files on real files in a scratch directory, checking both the bytes and the
 * number of system calls. Data goes from setRecordText through the record buffer and the gathered
 * window to the file, and comes back through readRecord and recordView. Counts and injected
 * failures belong to the steps after clearFaultPlan or setFaultPlan, so the place of those calls
 * matters. Many tables are sequences: a row relies on the window and buffer that the rows before
 * it left.
 */
#include <cerrno>
#include <string>

#include "services/files.h"
#include "tests/file_test_support.h"

namespace telvorin {
namespace {

// 64 KiB of window divided by 4096 gives exactly 16 records; with another length here the window
// count below and the expected call counts change too.
constexpr int kRecordLength = 4096;
// The records one system call moves.
constexpr int32_t kWindowRecords = 16;

using RecordFilesTest = ScratchDirectoryTest;

// Bytes run from 1 to 251 and never are 0, so zeros filled in past the end stand out. As 251 does
// not divide 4096, records differ: the first starts with 1, the second with 4096 % 251 + 1 = 81.
std::string patternBytes(int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i % 251 + 1));
  return bytes;
}

// Copies the bytes out, because the view points into the window or the buffer, which later calls
// overwrite.
std::string viewBytes(int number) {
  const std::span<const uint8_t> view = recordView(number);
  return {view.begin(), view.end()};
}

// A read brings in the window of records from the one asked for on: the
// records it covers need no system call of their own.
TEST_F(RecordFilesTest, RecordsPastTheEndOfTheFileReadAsZeros) {
  // 10000 bytes are two whole records (8192) and 1808 bytes of a third, which leaves 4096 - 1808 =
  // 2288 bytes to be read as zeros.
  const std::string file = patternBytes(10000);
  writeFileBytes("TELVORIN.DAT", file);
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  struct Case {
    int32_t record;
    std::string bytes;
    int reads;
  };
  // The order sets the counts. Reading record 1 loads records 1 to 16, so 3, 4, 2 and 16 cost
  // nothing; 17 lies just outside and moves the window, and so does 100000.
  const Case cases[] = {
      {1, file.substr(0, kRecordLength), 1},
      {3, file.substr(2 * kRecordLength) + std::string(2288, '\0'), 0},
      {4, std::string(kRecordLength, '\0'), 0},
      {2, file.substr(kRecordLength, kRecordLength), 0},
      {kWindowRecords, std::string(kRecordLength, '\0'), 0},
      {kWindowRecords + 1, std::string(kRecordLength, '\0'), 1},
      {100000, std::string(kRecordLength, '\0'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    clearFaultPlan();
    readRecord(1, c.record);
    EXPECT_EQ(viewBytes(1), c.bytes);
    EXPECT_EQ(systemCallCount(SystemCall::read), c.reads);
  }
}

// The buffer keeps the record last read or written as the file will have
// it; written records go out before anything is read again, so a read always
// sees them.
TEST_F(RecordFilesTest, ReadsSeeWhatWasWrittenAndTheBufferIsRefilled) {
  const std::string file = patternBytes(2 * kRecordLength);
  writeFileBytes("TELVORIN.DAT", file);
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  // What setRecordText makes of "written": 7 characters and 4089 blanks.
  const std::string written = "written" + std::string(kRecordLength - 7, ' ');
  struct Step {
    const char* what;
    const char* writeFirst;  // nullptr: none; else written as record 1
    bool changeBufferFirst;
    int32_t record;
    std::string bytes;
    int reads;
    int writes;
  };
  // The first read starts the window at record 2, so record 1 is not covered and costs a read.
  // Once written, record 1 is still the buffered record and reading it touches no file. Reading
  // record 2 then sends the gathered record out and drops the window, hence one write and one
  // read; record 1 lies before the new window and is read again.
  const Step steps[] = {
      {"first read", nullptr, false, 2, file.substr(kRecordLength), 1, 0},
      {"same record", nullptr, false, 2, file.substr(kRecordLength), 0, 0},
      {"after setRecordText", nullptr, true, 2, file.substr(kRecordLength), 0, 0},
      {"other record", nullptr, false, 1, file.substr(0, kRecordLength), 1, 0},
      {"the record just written", "written", false, 1, written, 0, 0},
      {"another after a write", nullptr, false, 2, file.substr(kRecordLength), 1, 1},
      {"the written one, from the file", nullptr, false, 1, written, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.writeFirst != nullptr) {
      setRecordText(1, step.writeFirst);
      writeRecord(1, 1);
    }
    if (step.changeBufferFirst) setRecordText(1, "changed");
    // Cleared after the preparation, so that only the calls made by readRecord count.
    clearFaultPlan();
    readRecord(1, step.record);
    EXPECT_EQ(systemCallCount(SystemCall::read), step.reads);
    EXPECT_EQ(systemCallCount(SystemCall::write), step.writes);
    EXPECT_EQ(viewBytes(1), step.bytes);
  }
}

// A record read is shown from the bytes read ahead; writing it, in place or
// elsewhere, still writes what was read, and the view goes on showing it.
TEST_F(RecordFilesTest, ARecordReadIsWrittenAsRead) {
  const std::string file = patternBytes(3 * kRecordLength);
  writeFileBytes("TELVORIN.DAT", file);
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  readRecord(1, 2);
  // The view of record 2 lies in the window, which this write takes over for gathering. The bytes
  // must be copied into the buffer before that, or the record would be lost.
  writeRecord(1, 3);
  EXPECT_EQ(viewBytes(1), file.substr(kRecordLength, kRecordLength));
  readRecord(1, 1);
  writeRecord(1, 1);
  EXPECT_EQ(viewBytes(1), file.substr(0, kRecordLength));
  // Record 3 now holds the bytes of record 2. This read first sends out the rewritten record 1,
  // then fetches record 3 from the file.
  readRecord(1, 3);
  EXPECT_EQ(viewBytes(1), file.substr(kRecordLength, kRecordLength));
  closeFiles();
  EXPECT_EQ(readFileBytes("TELVORIN.DAT"),
            file.substr(0, 2 * kRecordLength) + file.substr(kRecordLength, kRecordLength));
}

// What was derived from a view stays good while the generation stays.
TEST_F(RecordFilesTest, TheGenerationChangesWheneverTheViewMayShowOtherBytes) {
  writeFileBytes("TELVORIN.DAT", patternBytes(3 * kRecordLength));
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
  EXPECT_NE(recordGeneration(1), recordGeneration(4));
  using Step = void (*)();
  struct Case {
    const char* what;
    Step step;
    bool changes;
  };
  // The generation follows the bytes shown, not the system calls: a record already read ahead
  // changes it, while writing moves the view from window to buffer with the same bytes and keeps
  // it. After a text is set no record counts as buffered, so reading record 2 again is a change.
  const Case cases[] = {
      {"a read", [] { readRecord(1, 1); }, true},
      {"the same record again", [] { readRecord(1, 1); }, false},
      {"the next record, read ahead", [] { readRecord(1, 2); }, true},
      {"writing it", [] { writeRecord(1, 2); }, false},
      {"the record just written", [] { readRecord(1, 2); }, false},
      {"a text set", [] { setRecordText(1, "text"); }, true},
      {"the record read before the text", [] { readRecord(1, 2); }, true},
      {"another file's read", [] { readRecord(4, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = recordGeneration(1);
    c.step();
    EXPECT_EQ(recordGeneration(1) != before, c.changes);
  }
}

TEST_F(RecordFilesTest, RecordTextIsCutOrPaddedWithBlanks) {
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  // Taken before any read, while the view is still the buffer; the last check compares its
  // address.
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
  // Only gathered here; asking for the length sends it out. Record 3 ends at 3 * 4096 = 12288
  // though records 1 and 2 were never written, and the gap reads as zeros.
  writeRecord(4, 3);
  EXPECT_EQ(fileLength(4), 3 * kRecordLength);
  EXPECT_EQ(systemCallCount(SystemCall::write), 1);
  setRecordText(4, "first");
  writeRecord(4, 1);
  closeFiles();

  const std::string file = readFileBytes("TELVORIN.NEW");
  EXPECT_EQ(file.substr(0, 5), "first");
  EXPECT_EQ(file.substr(kRecordLength, kRecordLength), std::string(kRecordLength, '\0'));
  EXPECT_EQ(file.substr(2 * kRecordLength, 5), "third");
}

// Records written one after the other go out a window at a time; one that
// does not follow on sends out what was gathered first.
TEST_F(RecordFilesTest, ConsecutiveWritesGoOutTogether) {
  // 19 records: the first 16 fill the window and go out in one call, 17 to 19 stay gathered.
  // Record 21 does not follow 19, so those three go out as the second call, and closing sends 21
  // as the third. Record 20 is never written.
  constexpr int32_t kFollowing = kWindowRecords + 3;
  openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
  clearFaultPlan();
  for (int32_t record = 1; record <= kFollowing; ++record) {
    setRecordText(4, "record " + std::to_string(record));
    writeRecord(4, record);
  }
  EXPECT_EQ(systemCallCount(SystemCall::write), 1);
  setRecordText(4, "apart");
  writeRecord(4, kFollowing + 2);
  EXPECT_EQ(systemCallCount(SystemCall::write), 2);
  closeFiles();
  EXPECT_EQ(systemCallCount(SystemCall::write), 3);

  const std::string file = readFileBytes("TELVORIN.NEW");
  ASSERT_EQ(file.size(), static_cast<size_t>(kFollowing + 2) * kRecordLength);
  for (int32_t record = 1; record <= kFollowing; ++record) {
    const std::string text = "record " + std::to_string(record);
    EXPECT_EQ(file.substr((record - 1) * kRecordLength, text.size()), text);
  }
  EXPECT_EQ(file.substr(kFollowing * kRecordLength, kRecordLength),
            std::string(kRecordLength, '\0'));
  EXPECT_EQ(file.substr((kFollowing + 1) * kRecordLength, 5), "apart");
}

TEST_F(RecordFilesTest, RefusedReadingAndWritingFallsBackToWritingOnly) {
  setFaultPlan({SystemCall::open, 1, EACCES, false});
  openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
  setRecordText(4, "x");
  writeRecord(4, 1);
  EXPECT_EQ(fileLength(4), kRecordLength);
  closeFiles();

  // EMFILE at the same open does not lead to the fallback but ends in error 67.
  setFaultPlan({SystemCall::open, 1, EMFILE, false});
  EXPECT_EQ(errorNumberOf([] { openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength); }),
            67);
}

// A gathered write fails where the records go out: at the sync, the close,
// or the write that fills the window.
TEST_F(RecordFilesTest, FailedRecordWriteClosesTheFile) {
  struct Case {
    const char* what;
    FaultPlan plan;
    int number;
  };
  // A short write has no errno of its own, yet it must end in the same number as a full disk, 61;
  // another device error gives 57.
  const Case cases[] = {
      {"short write", {SystemCall::write, 1, 0, true}, 61},
      {"disk full", {SystemCall::write, 1, ENOSPC, false}, 61},
      {"device failure", {SystemCall::write, 1, EIO, false}, 57},
  };
  using Step = void (*)();
  const Step outs[] = {
      [] { syncFile(4); },
      [] { closeFiles({4}); },
      [] {
        // Record 1 is already gathered, so record 16 fills the window and the failure comes out of
        // writeRecord itself.
        for (int32_t record = 2; record <= kWindowRecords; ++record) writeRecord(4, record);
      },
  };
  for (const Case& c : cases) {
    for (const Step out : outs) {
      SCOPED_TRACE(c.what);
      openFile("TELVORIN.NEW", FileMode::random, 4, kRecordLength);
      // Set after the open and before the first write, which only gathers and so must not fail
      // yet.
      setFaultPlan(c.plan);
      writeRecord(4, 1);
      EXPECT_EQ(errorNumberOf(out), c.number);
      // The entry is released before the error is raised, so number 4 is no longer open (52) and
      // the next round can open it again.
      EXPECT_EQ(errorNumberOf([] { recordView(4); }), 52);
    }
  }
  openFile("TELVORIN.DAT", FileMode::random, 1, kRecordLength);
  setFaultPlan({SystemCall::read, 1, EIO, false});
  EXPECT_EQ(errorNumberOf([] { readRecord(1, 1); }), 57);
}

}  // namespace
}  // namespace telvorin
