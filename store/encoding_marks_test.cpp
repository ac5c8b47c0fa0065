#include "store/encoding_marks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/iconv_support.h"

namespace telvorin {
namespace {

std::string sjis(std::string_view utf8) {
  return convertWhole(utf8, "CP932", "UTF-8").value();
}

std::string eucJp(std::string_view utf8) {
  return convertWhole(utf8, "EUC-JP", "UTF-8").value();
}

TEST(EncodingMarksTest, Utf16AndNulBytesAreFoundInTheLineAsRead) {
  const struct {
    std::string line;
    bool firstLine;
    LineFault fault;
  } cases[] = {
      {"565-0801,AB", true, LineFault::none},
      {"", true, LineFault::none},
      {"\xFF\xFE", true, LineFault::utf16},
      {std::string("\xFE\xFF\0005\0006", 6), true, LineFault::utf16},
      // Past the first line a byte order mark is judged by the NULs after it.
      {"\xFF\xFE", false, LineFault::none},
      {std::string("\xFF\xFE"
                   "5\0006\0",
                   6),
       false, LineFault::nulByte},
      {convertWhole("565-0801,大", "UTF-16LE", "UTF-8").value(), false, LineFault::utf16Le},
      {convertWhole("565-0801,大", "UTF-16BE", "UTF-8").value(), false, LineFault::utf16},
      // A later line of UTF-16LE, which begins with the NUL after a line end.
      {std::string("\0005\0006\0005\0-\0000", 10), false, LineFault::utf16},
      {std::string("\0", 1), false, LineFault::utf16},
      {std::string("565-0801,AB\0CD", 14), true, LineFault::nulByte},
      {std::string("\0\0", 2), false, LineFault::nulByte},
      {std::string("5\0006\0005\0-0", 8), false, LineFault::nulByte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(findNulOrUtf16(c.line, c.firstLine), c.fault);
  }
}

TEST(EncodingMarksTest, EucJpAndVimsMarkAreFoundInATextReadAsShiftJis) {
  const struct {
    std::string name;
    std::string text;
    LineFault fault;
  } cases[] = {
      {"ASCII", "Shimizu-cho 1-2", LineFault::none},
      {"Shift-JIS", sjis("大阪府吹田市清水町"), LineFault::none},
      {"EUC-JP", eucJp("大阪府吹田市清水町"), LineFault::eucJp},
      {"EUC-JP after ASCII", "1-2 " + eucJp("吹田市"), LineFault::eucJp},
      {"EUC-JP with half-width kana", eucJp("ｽｲﾀ吹田"), LineFault::eucJp},
      {"EUC-JP with JIS X 0212", eucJp("丂吹田"), LineFault::eucJp},
      {"EUC-JP below 0xE0 only", eucJp("あいう"), LineFault::none},
      {"EUC-JP cut short", eucJp("大阪").substr(0, 3), LineFault::none},
      {"0x8E before no half-width kana", "\x8E\xE0\xE0\xE0", LineFault::none},
      {"0x8F before one byte", eucJp("大阪") + "\x8F\xB0", LineFault::none},
      {"Shift-JIS half-width readings", sjis("ｵｵｻｶﾌｽｲﾀｼ"), LineFault::none},
      {"Shift-JIS pairs of half-width kana", sjis("ｽｲﾀｼ"), LineFault::none},
      // The rule's price: a text of one rare kanji alone.
      {"a rare kanji alone", sjis("鯰"), LineFault::eucJp},
      {"vim's mark alone", sjis("ｿ"), LineFault::latin1Mark},
      {"three marks", sjis("ABｿｿｿCD"), LineFault::latin1Mark},
      {"between kanji", sjis("吹田ｿ清水"), LineFault::latin1Mark},
      {"two after kanji at the end", sjis("吹田ｿｿ"), LineFault::latin1Mark},
      {"at the start before kanji", sjis("ｿ吹田"), LineFault::latin1Mark},
      {"a building's name", sjis("東京都港区ｿﾆｰﾋﾞﾙ"), LineFault::none},
      {"half-width beside it", sjis("吹田ｿﾆ"), LineFault::none},
      {"ASCII on both sides", sjis("(ｿ)"), LineFault::none},
      {"two between ASCII", sjis("ABｿｿCD"), LineFault::none},
      {"0xBF as a second byte", sjis("吹田ち清水"), LineFault::none},
      {"0xBF as a second byte at the end", sjis("吹田ち"), LineFault::none},
      {"a mark after a pair ending in 0xBF", sjis("ちｿ"), LineFault::latin1Mark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findShiftJisMark(c.text), c.fault);
  }
}

std::string outputOf(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

std::vector<std::string_view> crLfLinesOf(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Each group of fields of each row joined, unquoted, as an entry's text:
// fields from 1.
std::vector<std::string> joinedFields(std::string_view bytes,
                                      const std::vector<std::vector<int>>& groups) {
  std::vector<std::string> texts;
  for (const std::string_view row : crLfLinesOf(bytes)) {
    std::vector<std::string_view> fields;
    for (size_t at = 0; at <= row.size();) {
      const size_t end = std::min(row.find(',', at), row.size());
      std::string_view field = row.substr(at, end - at);
      if (field.starts_with('"')) field = field.substr(1, field.size() - 2);
      fields.push_back(field);
      at = end + 1;
    }
    for (const std::vector<int>& group : groups) {
      std::string& text = texts.emplace_back();
      for (const int field : group) text += fields.at(field - 1);
    }
  }
  return texts;
}

const std::string kSharedData = TELVORIN_SOURCE_DIR "/../shared/data/";

// Real Shift-JIS data holds none of the marks: the national texts, and
// Japan Post's addresses, office names and readings in half-width katakana.
TEST(EncodingMarksTest, RealShiftJisDataHoldsNoMark) {
  const std::string national = outputOf("cat " + kSharedData + "national.sjis.txt");
  std::vector<std::string> texts;
  for (const std::string_view line : crLfLinesOf(national)) {
    EXPECT_EQ(findNulOrUtf16(line, texts.empty()), LineFault::none);
    texts.emplace_back(line.substr(9));
  }
  ASSERT_EQ(texts.size(), 120497u);
  const std::string japanPost = "unzip -p " + kSharedData + "japanpost/";
  std::vector<std::string> areas = joinedFields(
      outputOf(japanPost + "ken_all.2026-05-26.zip KEN_ALL.CSV"), {{4, 5, 6}, {7, 8, 9}});
  ASSERT_EQ(areas.size(), 2 * 124825u);
  std::vector<std::string> offices = joinedFields(
      outputOf(japanPost + "jigyosyo.2026-05-26.zip JIGYOSYO.CSV"), {{2}, {3}, {4, 5, 6, 7}});
  ASSERT_EQ(offices.size(), 3 * 22416u);
  for (const std::vector<std::string>* corpus : {&texts, &areas, &offices}) {
    for (const std::string& text : *corpus) {
      EXPECT_EQ(findShiftJisMark(text), LineFault::none) << testing::PrintToString(text);
    }
  }
}

// The national text as `iconv -c -f CP932 -t EUC-JP` writes it (line 33806
// loses its －, which EUC-JP has not): most lines are found; those with no
// byte of 0xE0 or above (秋田県秋田市 is BD A9 C5 C4 B8 A9 BD A9 C5 C4 BB D4)
// read as half-width katakana and pass.
TEST(EncodingMarksTest, MostNationalLinesInEucJpAreFound) {
  const std::string euc =
      outputOf("iconv -c -f CP932 -t EUC-JP " + kSharedData + "national.sjis.txt");
  size_t lines = 0;
  size_t found = 0;
  for (const std::string_view line : crLfLinesOf(euc)) {
    ++lines;
    found += findShiftJisMark(line.substr(9)) == LineFault::eucJp;
  }
  EXPECT_EQ(lines, 120497u);
  EXPECT_EQ(found, 115018u);
}

}  // namespace
}  // namespace telvorin
