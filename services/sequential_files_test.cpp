/*
 * Checks lines and lists of sequential files from both sides: what the writers put into a file,
 * and what the readers make of given bytes. The tests mostly run a table of cases through file
 * number 2, so each case closes the number before the next opens it. Written files are closed and
 * committed before their bytes are looked at. Reading cases use up the expected values, then ask
 * once more, so that a value too many shows as well as one missing. Failures are compared by error
 * number, 62 being input past the end. Injected faults and counts of system calls cover the
 * buffering.
 */
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "services/byte_hash.h"
#include "services/files.h"
#include "tests/file_test_support.h"

namespace telvorin {
namespace {

using SequentialFilesTest = ScratchDirectoryTest;

TEST_F(SequentialFilesTest, WrittenLinesAndListsAreTheirBytesThenCrLf) {
  struct Case {
    // A plain function pointer, so the lambdas below can capture nothing and name the file number
    // themselves.
    void (*write)();
    std::string bytes;
  };
  const Case cases[] = {
      {[] { writeLine(2, ""); }, "\r\n"},
      {[] { writeLine(2, std::string_view(" a\0\x1A\n ", 6)); }, std::string(" a\0\x1A\n \r\n", 8)},
      {[] {
         writeList(2, {1, 101});
       },
       "1,101\r\n"},
      {[] {
         writeList(2, {0, -3});
       },
       "0,-3\r\n"},
      {[] {
         writeList(2, {12, 565});
       },
       "12,565\r\n"},
      {[] {
         // The lowest int32_t is written as a difference because 2147483648 alone does not fit an
         // int. Its text has 11 characters, the longest that writeList must fit into its 12 bytes
         // of digits.
         writeList(2, {-2147483647 - 1, 2147483647});
       },
       "-2147483648,2147483647\r\n"},
      {[] { writeList(2, {}); }, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    openFile("TELVORIN.CTR", FileMode::output, 2);
    c.write();
    closeFiles();
    commitPendingFiles();
    EXPECT_EQ(readFileBytes("TELVORIN.CTR"), c.bytes);
  }
}

TEST_F(SequentialFilesTest, OneSystemCallPerBufferOfBytes) {
  const std::string line(98, 'x');  // 100 bytes with its CR LF
  constexpr int kLines = 20000;
  openFile("TELVORIN.TXT", FileMode::output, 2);
  clearFaultPlan();
  for (int i = 0; i < kLines; ++i) writeLine(2, line);
  closeFiles();
  commitPendingFiles();
  const int bytes = kLines * 100;
  // Rounded up for the last, partly filled buffer. The count holds because writeBytes splits a
  // line at the buffer's edge, so the earlier writes are full, and because a smaller first buffer
  // grows instead of being written.
  EXPECT_EQ(systemCallCount(SystemCall::write),
            (bytes + kOutputBufferSize - 1) / kOutputBufferSize);

  openFile("TELVORIN.TXT", FileMode::input, 2);
  clearFaultPlan();
  for (int i = 0; i < kLines; ++i) ASSERT_EQ(nextLine(2), line);
  // The last line's CR LF is still in the buffer, so nothing has met the end yet. This question
  // causes the read that returns 0 bytes, and without it the count below would be one lower.
  EXPECT_TRUE(atEndOfFile(2));
  const int buffers = (bytes + kSequentialBufferSize - 1) / kSequentialBufferSize;
  EXPECT_EQ(systemCallCount(SystemCall::read), buffers + 1);  // the last read finds the end
}

TEST_F(SequentialFilesTest, ListItemsRunOverCommasBlanksAndLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<int16_t> values;  // then the next item fails with 62
  };
  // An LF inside an item does not end it, nor does a CR right after that LF: 1 LF 2 reads as 12,
  // and 3 LF CR 4 as 34. Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. An empty item is
  // 0, so a blank line yields a value.
  const Case cases[] = {
      {"12,565\r\n", {12, 565}},
      {"  12 ,  565  \r\n", {12, 565}},
      {"7 8\r\n", {7, 8}},
      {"\r\n5\r\n", {0, 5}},
      {"1,2\r\n3,4", {1, 2, 3, 4}},
      {"1,2\r\n3,4\r\n", {1, 2, 3, 4}},
      {"1,2\r\n3,4\r\n\r\n", {1, 2, 3, 4, 0}},
      {"1\r\n2\r\n", {1, 2}},
      {"1,,2\r\n", {1, 0, 2}},
      {"1\n2,3\n\r4\r\n", {12, 34}},
      {std::string("1\0"
                   "2\t,3",
                   6),
       {12, 3}},
      {"-3,2.5,3.5\r\n", {-3, 2, 4}},
      {"+12,-0,007,-32768\r\n", {12, 0, 7, -32768}},
      {"1E2,1.5,-,.\r\n", {100, 2, 0, 0}},
      {"0,12\r3\r", {0, 12, 3}},
      {"32767", {32767}},
      {"5,6\x1A"
       "7\r\n",
       {5, 6}},
      {"  ", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    writeFileBytes("TELVORIN.CTR", c.bytes);
    openFile("TELVORIN.CTR", FileMode::input, 2);
    for (const int16_t value : c.values) EXPECT_EQ(readListInteger(2), value);
    // Shows that the last item's CR LF went with the item: left behind, it would read as an empty
    // item and give 0 instead of an error.
    EXPECT_EQ(errorNumberOf([] { readListInteger(2); }), 62);
    closeFiles();
  }
}

TEST_F(SequentialFilesTest, ListItemOutsideAnIntegerIsAnOverflow) {
  struct Case {
    std::string bytes;
    int16_t first;
    int error;  // of the second item
  };
  // The quick path turns all these second items down. 32768 has five digits but is out of range;
  // 123456 has a digit where a comma or CR must follow the fifth. 70000% gives 13 and not 6, as
  // its form fails in textToNumber before roundToInt16 sees a value.
  const Case cases[] = {
      {"32767,32768\r\n", 32767, 6},
      {"-32768,-32769\r\n", -32768, 6},
      {"0,123456,", 0, 6},
      {"1,70000%\r\n", 1, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    writeFileBytes("TELVORIN.CTR", c.bytes);
    openFile("TELVORIN.CTR", FileMode::input, 2);
    EXPECT_EQ(readListInteger(2), c.first);
    EXPECT_EQ(errorNumberOf([] { readListInteger(2); }), c.error);
    closeFiles();
  }
}

// Every place of the buffer's edge, from a digit to the LF of a line end.
TEST_F(SequentialFilesTest, ListItemsAcrossTheBufferEdgeReadWhole) {
  const std::string line = "12345,-1234\r\n";
  // The lines that fit whole, the one the edge cuts, and at least part of another behind it.
  const int lines = kSequentialBufferSize / static_cast<int>(line.size()) + 2;
  // A line is 13 bytes, so 0 to 12 leading blanks move each of its bytes to the edge once. The
  // blanks themselves are skipped by the full rules.
  for (size_t blanks = 0; blanks < line.size(); ++blanks) {
    SCOPED_TRACE(blanks);
    std::string bytes(blanks, ' ');
    for (int n = 0; n < lines; ++n) bytes += line;
    writeFileBytes("TELVORIN.CTR", bytes);
    openFile("TELVORIN.CTR", FileMode::input, 2);
    // Counts pairs read in step. The loop stops at the first wrong value, so a number cut in two
    // at the edge leaves the count short.
    int read = 0;
    while (!atEndOfFile(2) && readListInteger(2) == 12345 && readListInteger(2) == -1234) ++read;
    EXPECT_EQ(read, lines);
    closeFiles();
  }
}

// Lines that cross the edges of the buffer.
std::string bufferEdgeBytes() {
  // Two lines of 30,002 bytes and 5,531 more put this CR at offset 65,535. readLineInPlace cannot
  // see the byte behind it there and falls back to readLineInto, which fetches the LF with the
  // next fill.
  return std::string(30000, 'a') + "\r\n" + std::string(30000, 'b') + "\r\n" +
         std::string(5531, 'c') + "\r\nd";  // this CR is the buffer's last byte
}

// Both readers of lines, the one into a text and the one in place, read
// every case alike.
TEST_F(SequentialFilesTest, LinesEndAtCrAndAtTheEndOfTheData) {
  // A CR that is the last byte of the first buffer, its LF the first of the next.
  const std::string crAtBufferEnd =
      std::string(32766, 'a') + "\r\n" + std::string(32766, 'b') + "\r\nc";
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // then the data have ended
  };
  // kMaxTextLength is 32,767, so 40,000 bytes without a line end come as 32,767 and 7,233. A line
  // of just that length still takes its CR LF, because readLineInto looks for the CR before it
  // tests the length; otherwise an empty line would follow.
  const Case cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\nc\r\n", {"a\nb\nc"}},
      {"a\n\rb\r\nc", {"a\n\rb", "c"}},
      {"a\r\r\n", {"a", ""}},
      {" x \r\n\r\n", {" x ", ""}},
      {std::string("a\0b\0\r\n", 6), {"ab"}},
      {"ab\x1A"
       "cd\r\nef\r\n",
       {"ab"}},
      {"\x1A"
       "ab\r\n",
       {}},
      {"", {}},
      {std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
      {std::string(40000, 'x'), {std::string(kMaxTextLength, 'x'), std::string(7233, 'x')}},
      {std::string(kMaxTextLength, 'x') + "\r\ny", {std::string(kMaxTextLength, 'x'), "y"}},
      {bufferEdgeBytes(),
       {std::string(30000, 'a'), std::string(30000, 'b'), std::string(5531, 'c'), "d"}},
      {crAtBufferEnd, {std::string(32766, 'a'), std::string(32766, 'b'), "c"}},
  };
  for (const bool inPlace : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)) + (inPlace ? " in place" : ""));
      writeFileBytes("TELVORIN.TXT", c.bytes);
      openFile("TELVORIN.TXT", FileMode::input, 2);
      // Starts with stale text, so a readLineInto that failed to clear its target would show in
      // the first line.
      Text reused = "what the last line held";
      // May point into the file's buffer or into reused, so it is compared before the next read
      // can overwrite either.
      std::string_view line;
      for (const std::string& expected : c.lines) {
        if (inPlace) {
          ASSERT_TRUE(readLineInPlace(2, reused, line));
        } else {
          EXPECT_FALSE(atEndOfFile(2));
          readLineInto(2, reused);
          line = reused;
        }
        EXPECT_EQ(line, expected);
      }
      EXPECT_TRUE(atEndOfFile(2));
      // The end stays the end however it is asked for: this reader reports it as false, while
      // nextLine raises 62, and neither disturbs the later answer.
      EXPECT_FALSE(readLineInPlace(2, reused, line));
      EXPECT_EQ(errorNumberOf([] { nextLine(2); }), 62);
      EXPECT_TRUE(atEndOfFile(2));
      closeFiles();
    }
  }
}

// Lines ended by LF up to the first buffer's last byte, which is the CR of a
// CR LF; its LF comes only with the next read.
void crLfAcrossTheBufferEdge(std::string& bytes, std::vector<std::string>& lines) {
  const std::string line(1000, 'x');
  // Leaves 1 to 1,001 bytes before the CR's place, so the filler line is never empty. With a
  // buffer of 65,536 bytes, 65 lines of 1,001 make 65,065, and 470 bytes of y remain.
  while (kSequentialBufferSize - 1 - bytes.size() > line.size() + 1) {
    lines.push_back(line);
    bytes += line + "\n";
  }
  lines.push_back(std::string(kSequentialBufferSize - 1 - bytes.size(), 'y'));
  bytes += lines.back() + "\r\nz";
  lines.push_back("z");
  // A googletest ASSERT needs a function returning void, hence the results in reference
  // parameters. When it fails it leaves this helper alone, and the calling test goes on.
  ASSERT_EQ(bytes[kSequentialBufferSize - 1], '\r');
}

TEST_F(SequentialFilesTest, EditedTextFileLinesEndAtCrLfAtCrAndAtLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // then the data have ended
  };
  // After an LF has ended a line, a CR ends another, so a LF CR b gives an empty line between. A
  // NUL stays in its line here, and a Ctrl-Z still ends the data.
  std::vector<Case> cases = {
      {"a\nb\nc\r\n", {"a", "b", "c"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\r\nb\nc\rd\n", {"a", "b", "c", "d"}},
      {"a\n\rb\n\n", {"a", "", "b", ""}},
      {"\n", {""}},
      {std::string("a\0\nb\x1A\nc", 7), {std::string("a\0", 2), "b"}},
      {std::string(kMaxTextLength, 'x') + "\ny", {std::string(kMaxTextLength, 'x'), "y"}},
      {bufferEdgeBytes(),
       {std::string(30000, 'a'), std::string(30000, 'b'), std::string(5531, 'c'), "d"}},
  };
  cases.emplace_back();
  crLfAcrossTheBufferEdge(cases.back().bytes, cases.back().lines);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
    writeFileBytes("TELVORIN.565", c.bytes);
    openEditedTextFile("TELVORIN.565", 2);
    for (const std::string& line : c.lines) {
      EXPECT_FALSE(atEndOfFile(2));
      // Compared inside EXPECT_TRUE so that a failure prints 20 bytes and not two lines of up to
      // 32,767.
      EXPECT_TRUE(nextLine(2) == line) << line.substr(0, 20);
    }
    EXPECT_TRUE(atEndOfFile(2));
    EXPECT_EQ(errorNumberOf([] { nextLine(2); }), 62);
    closeFiles();
  }
  // The rule goes with the file: the number opened again reads by the usual one.
  writeFileBytes("TELVORIN.CTR", "a\nb\r\n");
  openFile("TELVORIN.CTR", FileMode::input, 2);
  EXPECT_EQ(nextLine(2), "a\nb");
}

// Whatever was read of it before, and wherever its data ended, the hash is
// the one of all the file's bytes: a change behind a Ctrl-Z shows too.
TEST_F(SequentialFilesTest, EditedTextFileHashCoversEveryByte) {
  // The data end at the fourth byte, but 200,000 more follow, several buffers' worth.
  // hashOfAllBytes must therefore go on filling after the entry is marked as ended, until a read
  // returns nothing.
  const std::string afterEnd = std::string("a\r\n\x1A", 4) + std::string(200000, 'z');
  struct Case {
    std::string bytes;
    int linesRead;
  };
  const Case cases[] = {
      {"", 0}, {"a\r\nb", 0}, {"a\r\nb", 2}, {afterEnd, 0}, {afterEnd, 1}, {bufferEdgeBytes(), 3},
  };
  std::set<uint64_t> hashes;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)) + " " + std::to_string(c.linesRead));
    writeFileBytes("TELVORIN.565", c.bytes);
    openEditedTextFile("TELVORIN.565", 2);
    for (int line = 0; line < c.linesRead; ++line) nextLine(2);
    const uint64_t hash = hashOfAllBytes(2);
    EXPECT_TRUE(atEndOfFile(2));
    closeFiles();
    // The same bytes hashed in one call: the result may not depend on how the fills cut the file
    // into pieces.
    ByteHash whole;
    hashBytes(whole, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(hash, finishHash(whole));
    hashes.insert(hash);
  }
  // Six cases but four different contents: two of them appear twice, with different numbers of
  // lines read, and must give the same hash.
  EXPECT_EQ(hashes.size(), 4u);
  std::string changed = afterEnd;
  changed.back() = 'y';
  writeFileBytes("TELVORIN.565", changed);
  openEditedTextFile("TELVORIN.565", 2);
  EXPECT_FALSE(hashes.count(hashOfAllBytes(2)));
}

TEST_F(SequentialFilesTest, ReadFailureIsADeviceFailure) {
  writeFileBytes("TELVORIN.TXT", "a\r\n");
  openFile("TELVORIN.TXT", FileMode::input, 2);
  setFaultPlan({SystemCall::read, 1, EIO, false});
  // The buffer is filled when a byte is first wanted, so the failed read surfaces in nextLine and
  // not at the open.
  EXPECT_EQ(errorNumberOf([] { nextLine(2); }), 57);
}

TEST_F(SequentialFilesTest, FullBufferThatCannotBeWrittenClosesTheFile) {
  openFile("TELVORIN.TXT", FileMode::output, 2);
  // With its CR LF each line is exactly half the output buffer. Two fill it without a write, since
  // room is made when a further byte needs it, so the third line is the one that meets the fault.
  const std::string line(kOutputBufferSize / 2 - 2, 'x');
  writeLine(2, line);
  writeLine(2, line);
  setFaultPlan({SystemCall::write, 1, 0, true});
  EXPECT_EQ(errorNumberOf([&] { writeLine(2, line); }), 61);
  // The failed write has closed the number, so the next use finds no open file and gets 52, not a
  // second write error.
  EXPECT_EQ(errorNumberOf([] { writeLine(2, "x"); }), 52);
}

// Lines written to a memory file read back by the rules of a disk file's
// lines, past the size of one buffer, without a single system call.
TEST_F(SequentialFilesTest, MemoryFileReadsBackItsLinesWithoutSystemCalls) {
  const std::string x(30000, 'x');
  const std::string y(30000, 'y');
  const std::vector<std::string> written = {"565-0871,T",
                                            "",
                                            "a\nb",
                                            x,
                                            y,
                                            "c\x1A"
                                            "d"};
  // The last line stops at its Ctrl-Z, which ends the data in memory as on disk, and the d behind
  // it is not read.
  const std::vector<std::string> read = {"565-0871,T", "", "a\nb", x, y, "c"};
  clearFaultPlan();
  openMemoryFile(2);
  for (const std::string& line : written) writeLine(2, line);
  readBackMemoryFile(2);
  for (const std::string& line : read) {
    EXPECT_FALSE(atEndOfFile(2));
    EXPECT_TRUE(nextLine(2) == line) << line.substr(0, 20);
  }
  EXPECT_TRUE(atEndOfFile(2));
  closeFiles({2});
  // Runs after closeFiles, so the close is held to no system calls as well.
  for (int call = 0; call < static_cast<int>(SystemCall::count); ++call) {
    EXPECT_EQ(systemCallCount(static_cast<SystemCall>(call)), 0) << call;
  }
  EXPECT_EQ(errorNumberOf([] { nextLine(2); }), 52);
  openFile("TELVORIN.TXT", FileMode::output, 2);
  // Number 2 now belongs to a disk file: opening a memory file on it gives 55, and reading it back
  // as one gives 54.
  EXPECT_EQ(errorNumberOf([] { openMemoryFile(2); }), 55);
  EXPECT_EQ(errorNumberOf([] { readBackMemoryFile(2); }), 54);
}

}  // namespace
}  // namespace telvorin
