/*
 * Checks the line tally, the decision made from it and the conversion of single lines, with a
 * table of cases for each. Every case starts from an empty tally and feeds its lines in file
 * order, since the line numbers kept in the tally come from that order. The conversion table gives
 * for each line either its Shift-JIS bytes or the column and code of the character refused.
 */
#include "services/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvorin {
namespace {

TEST(Utf8TextTest, StrictUtf8) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\xC2\xB1", true},
      {"\xE5\x8C\x97", true},       // 北
      {"\xF0\xA0\xAE\xB7", true},   // U+20BB7
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\xAF", false},          // overlong /
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong below U+0800
      {"\xF0\x8F\xBF\xBF", false},  // overlong below U+10000
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xED\x9F\xBF", true},       // U+D7FF
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xE5\x8C", false},  // cut short
      {"\x80", false},
      {"\xE5\x41\x97", false},
  };
  for (const Case& c : cases) {
    EncodingTally tally;
    tallyLine(tally, c.text);
    // Validity shows in firstOtherLine alone: C2 B1 is valid but, as a two-byte sequence, leaves
    // firstUtf8Line at 0 too.
    EXPECT_EQ(tally.firstOtherLine == 0, c.valid) << c.text;
  }
}

TEST(Utf8TextTest, FileDecidedFromItsLines) {
  const std::string national = "001-0000,\x96\x6B\x8A\x43\x93\xB9";  // 北海道 in Shift-JIS
  const std::string national8 = "001-0000,\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93";
  // B1 cannot begin a UTF-8 sequence, so the whole line counts as other although the C2 B1 at its
  // end would pass alone.
  const std::string kanaPairs = "100-0001,\xB1\xB2\xC2\xB1";  // also a valid two-byte UTF-8 pair
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    TextEncoding encoding;
    int32_t firstUtf8Line;
    int32_t firstOtherLine;
  };
  const Case cases[] = {
      {"ascii only", {"100-0001,abc", "", "100-0002,x"}, TextEncoding::shiftJis, 0, 0},
      {"national Shift-JIS", {national, "100-0002,x"}, TextEncoding::shiftJis, 0, 1},
      {"two-byte pairs only", {"100-0001,\xC2\xB1\xC3\x80", "x"}, TextEncoding::shiftJis, 0, 0},
      {"kana and a pair", {kanaPairs}, TextEncoding::shiftJis, 0, 1},
      {"three-byte lines", {"100-0001,x", national8, national8}, TextEncoding::utf8, 2, 0},
      {"four-byte character", {"100-0001,\xF0\xA0\xAE\xB7"}, TextEncoding::utf8, 1, 0},
      {"byte order mark", {std::string(kByteOrderMark) + "100-0001,x"}, TextEncoding::utf8, 1, 0},
      {"byte order mark alone", {std::string(kByteOrderMark)}, TextEncoding::utf8, 1, 0},
      {"mark and Shift-JIS", {std::string(kByteOrderMark), national}, TextEncoding::mixed, 1, 2},
      {"mark and UTF-8", {std::string(kByteOrderMark) + national8}, TextEncoding::utf8, 1, 0},
      {"mixed", {"x", national, national8, national}, TextEncoding::mixed, 3, 2},
      {"mark later is not a mark", {"x", std::string(kByteOrderMark)}, TextEncoding::utf8, 2, 0},
      {"surrogate is not UTF-8", {"\xED\xA0\x80\xE5\x8C\x97"}, TextEncoding::shiftJis, 0, 1},
  };
  for (const Case& c : cases) {
    EncodingTally tally;
    for (const std::string& line : c.lines) tallyLine(tally, line);
    EXPECT_EQ(decideEncoding(tally), c.encoding) << c.name;
    EXPECT_EQ(tally.firstUtf8Line, c.firstUtf8Line) << c.name;
    EXPECT_EQ(tally.firstOtherLine, c.firstOtherLine) << c.name;
    EXPECT_EQ(tally.linesSeen, static_cast<int32_t>(c.lines.size())) << c.name;
  }
}

// The bytes glibc gives for CP932, or the refusal at the character named.
TEST(Utf8TextTest, LinesConvertedAsIconvDoes) {
  struct Case {
    std::string_view line;
    std::string_view shiftJis;
    int32_t column;
    char32_t character;
  };
  // The refused U+20BB7 begins at the fifth byte but is in column 3, after a and 北. Its literal is
  // split before the b, which the hex escape would otherwise take as one more digit.
  const Case cases[] = {
      {"", "", 0, 0},
      {"100-0001,abc", "100-0001,abc", 0, 0},
      {"001-0000,\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93", "001-0000,\x96\x6B\x8A\x43\x93\xB9", 0, 0},
      {"\xEF\xBD\xB1", "\xB1", 0, 0},      // half-width kana
      {"\xE2\x85\xA0", "\x87\x54", 0, 0},  // Roman numeral one, an NEC row
      {"a\xE5\x8C\x97\xF0\xA0\xAE\xB7"
       "b",
       "", 3, 0x20BB7},
      {"\xE5\x8C\x97\xEF\xBF\xBD", "", 2, 0xFFFD},
  };
  ASSERT_TRUE(hasUtf8Converter());
  // One string serves all the cases, so a conversion has to replace what the line before left in
  // it.
  std::string out;
  for (const Case& c : cases) {
    const UnconvertibleCharacter left = convertUtf8Line(c.line, out);
    EXPECT_EQ(left.column, c.column) << c.line;
    EXPECT_EQ(static_cast<uint32_t>(left.character), static_cast<uint32_t>(c.character)) << c.line;
    // After a refusal out holds nothing to rely on, so the empty shiftJis of those cases is not
    // compared.
    if (c.column == 0) {
      EXPECT_EQ(out, c.shiftJis) << c.line;
    }
  }
}

}  // namespace
}  // namespace telvorin
