#include "store/line_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/files.h"
#include "store/encoding_marks.h"
#include "store/text_line.h"
#include "tests/file_test_support.h"
#include "tests/test_support.h"

namespace telvorin {
namespace {

using LineScannerTest = ScratchDirectoryTest;

// The lines of the file, each found by the masks where they can, else read
// byte by byte, as the update's reader takes them; the facts of a line read
// byte by byte are the defaults.
struct TakenLine {
  std::string bytes;
  LineFacts facts;
  bool scanned = false;
};

std::vector<TakenLine> takeLines(const std::string& bytes) {
  writeFileBytes("TELVORIN.TXT", bytes);
  openEditedTextFile("TELVORIN.TXT", kTextFileNumber);
  LineScanner scanner;
  Text spill;
  std::vector<TakenLine> lines;
  for (;;) {
    std::string_view line;
    LineFacts facts;
    if (const size_t taken = scanLine(scanner, kTextFileNumber, line, facts)) {
      takeScannedLine(scanner, taken);
      lines.push_back({std::string(line), facts, true});
      continue;
    }
    handBackPlace(scanner, kTextFileNumber);
    if (!readLineInPlace(kTextFileNumber, spill, line)) break;
    lines.push_back({std::string(line), {}, false});
  }
  closeFiles({kTextFileNumber});
  return lines;
}

std::vector<std::string> linesReadByBytes(const std::string& bytes) {
  writeFileBytes("TELVORIN.TXT", bytes);
  openEditedTextFile("TELVORIN.TXT", kTextFileNumber);
  std::vector<std::string> lines;
  while (!atEndOfFile(kTextFileNumber)) lines.push_back(nextLine(kTextFileNumber));
  closeFiles({kTextFileNumber});
  return lines;
}

TEST_F(LineScannerTest, FactsOfALineSayWhereItsChecksMustLook) {
  struct Case {
    std::string line;
    size_t highFrom;
    bool needsCheck;
  };
  const Case cases[] = {
      {"001-0000,abc", 12, false},
      {"001-0000,\x96\x6B\x8A\x43", 9, false},
      {"001-0000,ab\x96\x6B", 11, false},
      {"001-0000,\x96", 9, true},               // a lead cut at the line end
      {"001-0000,\x96\x6B\x96", 9, true},       // the same after a whole pair
      {"001-0000,\x96 x", 9, true},             // a lead before a blank
      {"001-0000,\x81\x81\x81\x40", 9, false},  // three pairs, the middle of leads
      {"001-0000,\x81\x81\x81", 9, true},
      {"001-0000,\x83\xBF", 9, false},  // 0xBF as a trail
      {"001-0000,\xBF", 9, true},       // 0xBF alone: maybe vim's mark
      {"001-0000,\xB1\xBF", 9, true},
      {"001-0000,\xA0\xFD", 9, false},  // no lead: a byte that follows none is no matter
  };
  // The first line fills the buffer, read byte by byte.
  std::string bytes = "first\r\n";
  for (const Case& c : cases) bytes += c.line + "\r\n";
  const std::vector<TakenLine> lines = takeLines(bytes);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    const TakenLine& line = lines[i + 1];
    EXPECT_TRUE(line.scanned);
    EXPECT_EQ(line.bytes, cases[i].line);
    EXPECT_EQ(line.facts.highFrom, cases[i].highFrom);
    EXPECT_EQ(line.facts.needsCheck, cases[i].needsCheck);
  }
}

// Every line end, NULs, the end mark, lines across the buffer's end and one
// longer than a text: the lines taken are those read byte by byte, and
// where the masks clear a line, its own checks find nothing either.
TEST_F(LineScannerTest, TakesTheLinesThatAreReadByteByByte) {
  // A NUL is rare, each line holding one being read byte by byte.
  const char pieces[] = {'\r', '\n', '\t', '\x96', '\x6B', '\x81', '\xBF', '\xB1', ' ', 'a'};
  std::mt19937 random(25);
  std::string bytes;
  while (bytes.size() < 3 * static_cast<size_t>(kSequentialBufferSize)) {
    bytes += "001-0000,";
    const size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i) {
      bytes += random() % 500 == 0 ? '\0' : pieces[random() % std::size(pieces)];
    }
    bytes += random() % 8 == 0 ? "\n" : "\r\n";
  }
  bytes += std::string(kMaxTextLength + 10, 'x') + "\r\n";
  bytes +=
      "001-0000,\x1A"
      "after the end mark\r\n";
  const std::vector<TakenLine> lines = takeLines(bytes);
  const std::vector<std::string> expected = linesReadByBytes(bytes);
  ASSERT_EQ(lines.size(), expected.size());
  size_t scanned = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].bytes, expected[i]) << "line " << i + 1;
    if (!lines[i].scanned) continue;
    ++scanned;
    const UserLine user = readUserLine(lines[i].bytes);
    if (!lines[i].facts.needsCheck && user.fault == LineFault::none) {
      EXPECT_EQ(findShiftJisMark(user.text), LineFault::none) << "line " << i + 1;
    }
    if (!lines[i].facts.needsCheck) {
      EXPECT_NE(user.fault, LineFault::cutCharacter) << "line " << i + 1;
    }
  }
  EXPECT_GT(scanned, lines.size() * 9 / 10);
}

// A line found at once is the line the finder of many finds there, with the
// same facts; it finds only short lines, the others left.
TEST_F(LineScannerTest, ALineFoundAtOnceIsTheOneFoundWithOthers) {
  struct Case {
    std::string line;
    bool foundAtOnce;
  };
  const Case cases[] = {
      {"001-0000,abc\r\n", true},
      {"001-0000,\x96\x6B\xBF\r\n", true},
      {"\r\n", true},
      {std::string(63, 'a') + "\r\n", true},
      {std::string(64, 'a') + "\r\n", false},
      {"001-0000,abc\n", true},
      {"001-0000,abc\r", true},
      {"001-0000,a\tb\r\n", false},
      {std::string("001-0000,a\0b\r\n", 14), false},  // read byte by byte
      {"001-0000,\x96\r\n", true},
  };
  // The first line fills the buffer, read byte by byte; the last ends there
  // without a line end.
  std::string bytes = "first\r\n";
  for (const Case& c : cases) bytes += c.line;
  bytes += "001-0000,last";
  writeFileBytes("TELVORIN.TXT", bytes);
  openEditedTextFile("TELVORIN.TXT", kTextFileNumber);
  LineScanner scanner;
  scanner.linesAtOnce = 1;
  Text spill;
  std::string_view line;
  ASSERT_TRUE(readLineInPlace(kTextFileNumber, spill, line));
  for (size_t i = 0; i <= std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ScannedLine atOnce;
    ASSERT_TRUE(readyScanner(scanner, kTextFileNumber));
    const bool found = findShortLineAt(scanner, scanner.in.position, atOnce);
    EXPECT_EQ(found, i < std::size(cases) && cases[i].foundAtOnce);
    LineFacts facts;
    const size_t taken = scanLine(scanner, kTextFileNumber, line, facts);
    if (found) {
      EXPECT_EQ(atOnce.taken, taken);
      EXPECT_EQ(atOnce.start, scanner.in.position);
      EXPECT_EQ(atOnce.length, line.size());
      EXPECT_EQ(atOnce.facts.highFrom, facts.highFrom);
      EXPECT_EQ(atOnce.facts.needsCheck, facts.needsCheck);
    }
    if (taken != 0) {
      takeScannedLine(scanner, taken);
      continue;
    }
    handBackPlace(scanner, kTextFileNumber);
    ASSERT_TRUE(readLineInPlace(kTextFileNumber, spill, line));
  }
  closeFiles({kTextFileNumber});
}

}  // namespace
}  // namespace telvorin
