/*
 * Drives the numbered-file functions against real files in a scratch directory and checks the
 * bytes, names and error numbers that result. An output goes through openFile, writeLine,
 * closeFiles and commitPendingFiles in that order, and takes its final name only at the last step;
 * abandonFiles followed by undoAll is the other way out and keeps the old file. The open numbers,
 * the files waiting for their names and the fault plan outlive each call, so tests that loop over
 * cases reset them at the end of every round. Failures of the system are injected with
 * setFaultPlan.
 */
#include "services/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "services/conversions.h"
#include "tests/file_test_support.h"

namespace telvorin {
namespace {

constexpr int kRecordLength = 4096;

using FilesTest = ScratchDirectoryTest;

// #1 input on IN, #2 output on OUT, #3 random on REC; OTHER exists, DIR is a
// directory and PIPE a FIFO without a reader.
void openStandardFiles() {
  // One line that is also a single list integer, so a second read of either kind from IN meets the
  // end.
  writeFileBytes("IN", "1\r\n");
  writeFileBytes("OTHER", "other\r\n");
  std::filesystem::create_directory("DIR");
  // ASSERT_EQ returns from the function it stands in, which is why this helper must return void.
  // On failure the opens below are skipped, but the calling test goes on.
  ASSERT_EQ(mkfifo("PIPE", 0666), 0);
  // Numbers 1, 2 and 3 are now taken; the cases rely on 5 being free and on 9 being closed.
  openFile("IN", FileMode::input, 1);
  openFile("OUT", FileMode::output, 2);
  openFile("REC", FileMode::random, 3, kRecordLength);
}

// The calls are lambdas without captures, so they convert to plain function pointers and can reach
// no state but the open files and the scratch directory.
TEST_F(FilesTest, EachMisuseRaisesItsNumber) {
  struct Case {
    const char* what;
    int number;
    void (*call)();
  };
  // 0 and 256 stand for numbers out of range and 9 for one that is merely closed; all of them give
  // 52. The name with a NUL is built with an explicit length of 3, because a string_view made from
  // the pointer alone would end at the NUL and hold just "A".
  const Case cases[] = {
      {"empty name", 52, [] { openFile("", FileMode::input, 5); }},
      {"number 0", 52, [] { openFile("OTHER", FileMode::input, 0); }},
      {"number 256", 52, [] { openFile("OTHER", FileMode::input, 256); }},
      {"read a closed number", 52, [] { nextLine(9); }},
      {"write a number out of range", 52, [] { writeLine(256, "x"); }},
      {"length of a closed number", 52, [] { fileLength(9); }},
      {"record of a closed number", 52, [] { readRecord(9, 1); }},
      {"open a missing file", 53, [] { openFile("MISSING", FileMode::input, 5); }},
      {"write an input file", 54, [] { writeLine(1, "x"); }},
      {"list to an input file", 54, [] { writeList(1, {1}); }},
      {"read an output file", 54, [] { nextLine(2); }},
      {"end of an output file", 54, [] { atEndOfFile(2); }},
      {"hash of a file not opened as edited", 54, [] { hashOfAllBytes(1); }},
      {"hash of an output file", 54, [] { hashOfAllBytes(2); }},
      {"record of a sequential file", 54, [] { readRecord(1, 1); }},
      {"record view of a sequential file", 54, [] { recordView(2); }},
      {"line to a random file", 54, [] { writeLine(3, "x"); }},
      {"number already open", 55, [] { openFile("OTHER", FileMode::input, 1); }},
      {"output on a name open", 55, [] { openFile("OUT", FileMode::output, 5); }},
      {"link onto an existing file", 58,
       [] { linkFile(currentPlace("OTHER"), currentPlace("DIR")); }},
      {"line past the end", 62,
       [] {
         // The first read takes the only line of IN, "1", so it is the second that raises 62.
         nextLine(1);
         nextLine(1);
       }},
      {"item past the end", 62,
       [] {
         // The item "1" is the only one in IN, so the second read finds none.
         readListInteger(1);
         readListInteger(1);
       }},
      {"record 0", 63, [] { readRecord(3, 0); }},
      {"write record -1", 63, [] { writeRecord(3, -1); }},
      {"name with a slash", 64, [] { openFile("DIR/X", FileMode::input, 5); }},
      {"name with NUL", 64, [] { openFile(std::string_view("A\0B", 3), FileMode::output, 5); }},
      {"name too long", 64, [] { openFile(std::string(256, 'A'), FileMode::input, 5); }},
      {"the directory itself", 64, [] { openFile(".", FileMode::input, 5); }},
      {"record length 0", 5, [] { openFile("NEWREC", FileMode::random, 5, 0); }},
      {"record length above a text", 5, [] { openFile("NEWREC", FileMode::random, 5, 32768); }},
      {"read a directory", 75, [] { openFile("DIR", FileMode::input, 5); }},
      {"write a directory", 75, [] { openFile("DIR", FileMode::output, 5); }},
      {"records of a directory", 75, [] { openFile("DIR", FileMode::random, 5, 16); }},
      {"read a FIFO", 75, [] { openFile("PIPE", FileMode::input, 5); }},
      {"write a FIFO without reader", 75, [] { openFile("PIPE", FileMode::output, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set up anew for every case, since a case may use up the input or open a further number.
    openStandardFiles();
    EXPECT_EQ(errorNumberOf(c.call), c.number);
    // Frees numbers 1 to 3; otherwise the next round's openFile would raise 55, as the case
    // "number already open" shows.
    abandonFiles();
    clearUndoPaths();
    // Everything goes, also what a case created: mkfifo fails on a name that exists, so a PIPE
    // left behind would break the next set-up.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
  }
}

// Closed, the bytes are on disk under the pending name; only the commit
// gives the names, and then puts the directory on disk.
TEST_F(FilesTest, OutputTakesItsNameAtTheCommitAfterItsBytesAreOnDisk) {
  writeFileBytes("TELVORIN.TXT", "old\r\n");
  // One output replaces an existing file and the other, TELVORIN.001, makes a new one, so the
  // commit is checked for both.
  openFile("TELVORIN.TXT", FileMode::output, 2);
  writeLine(2, "new");
  openFile("TELVORIN.001", FileMode::output, 3);
  writeLine(3, "one");
  clearFaultPlan();
  closeFiles({2, 3});
  // One sync for each of the two files and no rename yet: a crash at this point would still find
  // "old" under the real name.
  EXPECT_EQ(systemCallCount(SystemCall::sync), 2);
  EXPECT_EQ(systemCallCount(SystemCall::rename), 0);
  EXPECT_EQ(readFileBytes("TELVORIN.TXT"), "old\r\n");
  EXPECT_EQ(readFileBytes(pendingName("TELVORIN.TXT")), "new\r\n");
  EXPECT_FALSE(fileExists("TELVORIN.001"));

  commitPendingFiles();
  // One rename for each output, while the sync count rises only from 2 to 3 for the pair.
  EXPECT_EQ(systemCallCount(SystemCall::rename), 2);
  EXPECT_EQ(systemCallCount(SystemCall::sync), 3);  // one for the directory
  EXPECT_EQ(readFileBytes("TELVORIN.TXT"), "new\r\n");
  EXPECT_EQ(readFileBytes("TELVORIN.001"), "one\r\n");
  EXPECT_FALSE(fileExists(pendingName("TELVORIN.TXT")));
  // A committed file is out of reach of the undo, so the new bytes stay.
  undoAll();
  EXPECT_EQ(readFileBytes("TELVORIN.TXT"), "new\r\n");
}

// The same name written twice in one run: the later file takes it.
TEST_F(FilesTest, ALaterFileOfTheSameNameReplacesOneWaitingForIt) {
  // Both rounds close before the single commit, so "first" is still waiting for the name when
  // "second" is opened.
  for (const char* text : {"first", "second"}) {
    openFile("TELVORIN.565", FileMode::output, 2);
    writeLine(2, text);
    closeFiles({2});
  }
  commitPendingFiles();
  EXPECT_EQ(readFileBytes("TELVORIN.565"), "second\r\n");
  EXPECT_FALSE(fileExists(pendingName("TELVORIN.565")));
}

// Covers an output over an existing file and one under a new name, both still open when the run is
// given up. Afterwards neither a pending name nor the new name may remain, and number 2 is closed,
// so writing to it gives 52.
TEST_F(FilesTest, AbandonedOutputLeavesTheOldFileAsItWas) {
  writeFileBytes("TELVORIN.TXT", "old\r\n");
  openFile("TELVORIN.TXT", FileMode::output, 2);
  openFile("TELVORIN.001", FileMode::output, 3);
  writeLine(2, "new");
  writeLine(3, "new");
  abandonFiles();
  undoAll();
  EXPECT_EQ(readFileBytes("TELVORIN.TXT"), "old\r\n");
  EXPECT_FALSE(fileExists("TELVORIN.001"));
  EXPECT_FALSE(fileExists(pendingName("TELVORIN.TXT")));
  EXPECT_FALSE(fileExists(pendingName("TELVORIN.001")));
  EXPECT_EQ(errorNumberOf([] { writeLine(2, "x"); }), 52);
}

// Opening for output is enough to replace a file: the five bytes "1,1\r\n" become none at the
// commit, though nothing was written.
TEST_F(FilesTest, OutputClosedWithoutWritesLeavesAnEmptyFile) {
  writeFileBytes("TELVORIN.CTR", "1,1\r\n");
  openFile("TELVORIN.CTR", FileMode::output, 2);
  closeFiles();
  commitPendingFiles();
  EXPECT_EQ(readFileBytes("TELVORIN.CTR"), "");
}

TEST_F(FilesTest, CloseTakesOnlyTheNumbersGivenThatAreOpen) {
  writeFileBytes("A", "a\r\n");
  openFile("A", FileMode::input, 1);
  openFile("B", FileMode::output, 2);
  openFile("C", FileMode::random, 4, kRecordLength);
  // Only 2 is open here. The closed number 3 and the out-of-range 0 and 256 are passed over
  // without an error, unlike in openFile or writeLine, which raise 52.
  closeFiles({2, 3, 0, 256});
  commitPendingFiles();
  EXPECT_TRUE(fileExists("B"));
  // Numbers 1 and 4 were not in the list and must still work, the input from its first line.
  EXPECT_EQ(nextLine(1), "a");
  EXPECT_EQ(recordView(4).size(), static_cast<size_t>(kRecordLength));
  EXPECT_EQ(errorNumberOf([] { writeLine(2, "x"); }), 52);

  // Without arguments every open number is closed, here 1 and 4.
  closeFiles();
  EXPECT_EQ(errorNumberOf([] { nextLine(1); }), 52);
  EXPECT_EQ(errorNumberOf([] { recordView(4); }), 52);
  openFile("B", FileMode::input, 2);  // a closed number is free again
  // B was closed without a write, so it is at its end as soon as it is opened.
  EXPECT_TRUE(atEndOfFile(2));
}

TEST_F(FilesTest, LengthCountsBufferedOutput) {
  writeFileBytes("IN", std::string(10000, 'x'));
  openFile("IN", FileMode::input, 1);
  openFile("OUT", FileMode::output, 2);
  // Three characters and the CR LF make 5 bytes, which fileLength must count although the file has
  // not been closed.
  writeLine(2, "abc");
  EXPECT_EQ(fileLength(1), 10000);
  EXPECT_EQ(fileLength(2), 5);
}

// Each failure closes the file it hit; the old file stays as it was and the
// run's undo removes the pending one.
TEST_F(FilesTest, FailuresOfTheSystemRaiseTheirNumbers) {
  struct Case {
    const char* what;
    FaultPlan plan;
    int number;
  };
  // The short write has no errno, hence the 0, and gives 61 just as ENOSPC does, whether that
  // comes from the write or the sync. EIO gives 57 from write, close and sync alike; a refused
  // rename gives 5.
  const Case cases[] = {
      {"short write", {SystemCall::write, 1, 0, true}, 61},
      {"disk full", {SystemCall::write, 1, ENOSPC, false}, 61},
      {"device failure on write", {SystemCall::write, 1, EIO, false}, 57},
      {"device failure on close", {SystemCall::close, 1, EIO, false}, 57},
      {"disk full on sync", {SystemCall::sync, 1, ENOSPC, false}, 61},
      {"device failure on sync", {SystemCall::sync, 1, EIO, false}, 57},
      {"rename refused", {SystemCall::rename, 1, EACCES, false}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("TELVORIN.TXT", "old\r\n");
    openFile("TELVORIN.TXT", FileMode::output, 2);
    writeLine(2, "new");
    // Set only after the open and the writeLine, so the fault meets the system calls of the close
    // and the commit.
    setFaultPlan(c.plan);
    // Both steps stand in one call because the rename fails only in the commit; in the other cases
    // closeFiles raises and the commit is not reached.
    EXPECT_EQ(errorNumberOf([] {
                closeFiles();
                commitPendingFiles();
              }),
              c.number);
    // Cleared first, so that the clean-up below runs without an injected fault.
    clearFaultPlan();
    // The failed file's number is no longer open, so a further write gives 52 and not the system's
    // error again.
    EXPECT_EQ(errorNumberOf([] { writeLine(2, "x"); }), 52);
    abandonFiles();
    undoAll();
    EXPECT_EQ(readFileBytes("TELVORIN.TXT"), "old\r\n");
    EXPECT_FALSE(fileExists(pendingName("TELVORIN.TXT")));
  }
}

// What the plain message beside the error stop needs: the file, by the name
// the program gave it, and the system's errno. A number read from a file
// names that file; one converted afterwards names none.
TEST_F(FilesTest, ErrorsNameTheirFileAndTheSystemsReason) {
  // An empty fileName means that the error names no file, and a systemError of 0 that the program
  // found the error itself, without a failed system call.
  struct Case {
    const char* what;
    void (*call)();
    int number;
    const char* fileName;
    int systemError;
  };
  // When two names are involved, the error carries the one at fault: the missing source GONE for
  // replaceFile, but the existing target OTHER for linkFile.
  const Case cases[] = {
      {"missing input", [] { openFile("TELVORIN.045", FileMode::input, 2); }, 53, "TELVORIN.045",
       ENOENT},
      {"directory as input", [] { openFile("DIR", FileMode::input, 2); }, 75, "DIR", EISDIR},
      {"directory as output", [] { openFile("DIR", FileMode::output, 2); }, 75, "DIR", EISDIR},
      {"read past the end",
       [] {
         openFile("IN", FileMode::input, 2);
         nextLine(2);
         nextLine(2);
       },
       62, "IN", 0},
      {"list item too large",
       [] {
         // BIG holds "1,99999": the 1 is read, and the second item is refused with 6 under the
         // name of the file.
         openFile("BIG", FileMode::input, 2);
         readListInteger(2);
         readListInteger(2);
       },
       6, "BIG", 0},
      {"conversion after a read",
       [] {
         openFile("IN", FileMode::input, 2);
         readListInteger(2);
         // The read before it succeeded, so IN must not stick to this error: "1.5%" has a point,
         // the mark % demands a whole number, and the 13 belongs to no file.
         textToNumber("1.5%");
       },
       13, "", 0},
      {"full disk at close",
       [] {
         openFile("TELVORIN.TXT", FileMode::output, 2);
         writeLine(2, "x");
         setFaultPlan({SystemCall::write, 1, 0, true});
         closeFiles();
       },
       61, "TELVORIN.TXT", 0},
      {"replace from a missing file",
       [] { replaceFile(currentPlace("GONE"), currentPlace("NEW")); }, 53, "GONE", ENOENT},
      {"link onto a name", [] { linkFile(currentPlace("IN"), currentPlace("OTHER")); }, 58, "OTHER",
       EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("IN", "1\r\n");
    writeFileBytes("BIG", "1,99999\r\n");
    writeFileBytes("OTHER", "other\r\n");
    // DIR stays from round to round; create_directory on an existing directory just returns false.
    std::filesystem::create_directory("DIR");
    const RunTimeError error = errorOf(c.call);
    EXPECT_EQ(error.number, c.number);
    EXPECT_EQ(error.fileName, c.fileName);
    EXPECT_EQ(error.systemError, c.systemError);
    clearFaultPlan();
    abandonFiles();
    undoAll();
  }
}

TEST_F(FilesTest, LinkGivesASecondNameOrACopy) {
  writeFileBytes("TELVORIN.DAT", "blocks");
  linkFile(currentPlace("TELVORIN.DAT"), currentPlace("LINKED"));
  EXPECT_EQ(readFileBytes("LINKED"), "blocks");

  // With either errno the link is refused but linkFile still succeeds, by copying the bytes.
  for (const int error : {EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    setFaultPlan({SystemCall::link, 1, error, false});
    linkFile(currentPlace("TELVORIN.DAT"), currentPlace("COPIED"));
    EXPECT_EQ(readFileBytes("COPIED"), "blocks");
    // The next round needs the name free, since an existing target raises 58.
    removeFile(currentPlace("COPIED"));
  }

  // The copy made in place of a link must not overwrite either: LINKED exists since the start of
  // the test, so the answer is 58 as for a real link.
  setFaultPlan({SystemCall::link, 1, EPERM, false});
  EXPECT_EQ(errorNumberOf([] { linkFile(currentPlace("TELVORIN.DAT"), currentPlace("LINKED")); }),
            58);
  // Another file system: no copy is made there in its place.
  setFaultPlan({SystemCall::link, 1, EXDEV, false});
  EXPECT_EQ(
      errorNumberOf([] { linkFile(currentPlace("TELVORIN.DAT"), currentPlace("ELSEWHERE")); }), 74);
  // The failed call must leave nothing under the new name.
  EXPECT_FALSE(fileExists("ELSEWHERE"));
}

TEST_F(FilesTest, ReplaceAndRemovePutFinishedFilesInPlace) {
  writeFileBytes("TELVORIN.DAT", "old");
  writeFileBytes("STAGED", "new");
  replaceFile(currentPlace("STAGED"), currentPlace("TELVORIN.DAT"));
  syncDirectory();
  EXPECT_EQ(readFileBytes("TELVORIN.DAT"), "new");
  EXPECT_FALSE(fileExists("STAGED"));

  removeFile(currentPlace("TELVORIN.DAT"));
  // Removing a name that is already gone raises nothing.
  removeFile(currentPlace("TELVORIN.DAT"));
  EXPECT_FALSE(fileExists("TELVORIN.DAT"));
  // The missing source gives 53, and by now the target does not exist either.
  EXPECT_EQ(
      errorNumberOf([] { replaceFile(currentPlace("MISSING"), currentPlace("TELVORIN.DAT")); }),
      53);
}

}  // namespace
}  // namespace telvorin
