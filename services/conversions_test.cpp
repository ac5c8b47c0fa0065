/*
 * Holds the conversions to tables of cases, each row giving an argument and the exact result or
 * error number it must produce. Numbers are compared with plain equality, never within a
 * tolerance, since the results feed file formats and the screen. Calls expected to raise run
 * through errorNumberOf, which turns the raised error into its number and gives kNoError when none
 * came. The tests share no state and may run in any order.
 */
#include "services/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/test_support.h"

namespace telvorin {
namespace {

TEST(CommandTailTest, LeadingBlanksDroppedCutAtCrOrNulLettersUpperCased) {
  struct Case {
    std::string_view raw;
    Text expected;
  };
  // Only blanks are dropped in front, so the tab of "\tup" stays. The row with a NUL gives its
  // length of 7, as a view made from the bare literal would end before the NUL and leave the cut
  // untested.
  const Case cases[] = {
      {" all ", "ALL "},
      {" 123, 456", "123, 456"},
      {"   ", ""},
      {"", ""},
      {"a\tb", "A\tB"},
      {"\tup", "\tUP"},
      {"565\rrest", "565"},
      {std::string_view("up\0date", 7), "UP"},
      // Byte by byte: the second byte of a Shift-JIS character changes too.
      {"\x83\x61z", "\x83\x41Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(readCommandTail(c.raw), c.expected) << c.raw;
}

TEST(CommandTailTest, ArgumentsJoinedBySingleBlanks) {
  const char* const argv[] = {"telvorin", "123,", "456", "?"};
  EXPECT_EQ(joinArguments(4, argv), "123, 456 ?");
  // The program's own name at index 0 is skipped, so a count of 1 joins nothing.
  EXPECT_EQ(joinArguments(1, argv), "");
}

TEST(IntToTextTest, SignByteThenDigits) {
  struct Case {
    int32_t n;
    Text expected;
  };
  // The rows around 10 and 100 cover both ways the digits end: 100 writes the pair "00" and then a
  // single 1, while 9999 ends on a second pair. INT32_MIN has no positive counterpart in its type,
  // so its magnitude must be formed unsigned.
  const Case cases[] = {
      {0, " 0"},          {7, " 7"},         {999, " 999"},       {-1, "-1"},
      {-32768, "-32768"}, {32767, " 32767"}, {120497, " 120497"}, {INT32_MIN, "-2147483648"},
      {10, " 10"},        {100, " 100"},     {-1000, "-1000"},    {9999, " 9999"},
  };
  for (const Case& c : cases) EXPECT_EQ(intToText(c.n), c.expected) << c.n;
  // The counter is an int because an int16_t could never pass INT16_MAX to end the loop; it also
  // lets -32768 be negated.
  for (int n = INT16_MIN; n <= INT16_MAX; ++n) {
    const Text digits = std::to_string(n < 0 ? -n : n);
    if (intToText(n) != (n < 0 ? "-" : " ") + digits) FAIL() << n;
  }
}

TEST(TextToNumberTest, DecimalNumbers) {
  struct Case {
    std::string_view s;
    double expected;
  };
  // Blanks, tabs and line ends within a number are skipped, so "5 65" is 565, while another
  // foreign character ends it. An exponent without digits counts as 0, and a result too small
  // becomes 0 without an error. The literal with a NUL is split because "\03" would be read as one
  // octal escape.
  const Case cases[] = {
      {"", 0},
      {" ", 0},
      {"-", 0},
      {".", 0},
      {"X", 0},
      {"A12", 0},
      {"\x89\xBA\x8D\x91", 0},
      {"123,456", 123},
      {"5 65", 565},
      {"1 2 3", 123},
      {"1\t2\t3", 123},
      {"1\r\n2", 12},
      {" \t\n565", 565},
      {"565-1234", 565},
      {"12A", 12},
      {"- 7", -7},
      {"+42", 42},
      {"1.5", 1.5},
      {"-.25", -0.25},
      {"1.2.3", 1.2},
      {"1E3", 1000},
      {"1d3", 1000},
      {"1 E - 2", 0.01},
      {"2E", 2},
      {"2E+", 2},
      {"1E9", 1e9},
      {"0.1", 0.1},
      {"000123.4500", 123.45},
      {std::string_view("12\0"
                        "3",
                        4),
       12},
      {"12#", 12},
      {"1.5!", 1.5},
      {"1.7976931348623157E308", 1.7976931348623157e308},
      {"1E-400", 0},
      {"1E-99999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(textToNumber(c.s), c.expected) << c.s;
}

TEST(TextToNumberTest, HexadecimalAndOctal) {
  struct Case {
    std::string_view s;
    double expected;
  };
  // Up to four hexadecimal digits' worth of bits is taken as a signed 16-bit value, so &HFFFF is
  // -1 but &H10000 is 65536. Unlike in decimal numbers, a blank ends the digits: "&H1 F" is 1.
  const Case cases[] = {
      {"&H1F", 31},
      {"&Hff", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", INT32_MIN},
      {"&17", 15},
      {"&O17", 15},
      {"&h1F", 0},
      {"&o17", 0},
      {"&H1 F", 1},
      {"&18", 1},
      {"&", 0},
      {"  &H10", 16},
      {"&HFFFF%", -1},
      {"&H10000&", 65536},
  };
  for (const Case& c : cases) EXPECT_EQ(textToNumber(c.s), c.expected) << c.s;
}

// Only 18 significant digits take part: this text is just above the midpoint
// between 2^53 and 2^53 + 2, but cut to 18 digits it is the midpoint itself,
// which goes to the even 2^53.
TEST(TextToNumberTest, DigitsBeyondEighteenOnlyMoveThePoint) {
  EXPECT_EQ(textToNumber("9007199254740993.00001"), 9007199254740992.0);
  // These are 17 digits, so none is cut and the text stays above the midpoint.
  EXPECT_EQ(textToNumber("9007199254740993.1"), 9007199254740994.0);
  EXPECT_EQ(textToNumber("1234567890123456789012"), 1.23456789012345678e21);
}

// The exponent is held at 32767, so a long run of zeros can bring it back in
// range where the written exponent alone would overflow.
TEST(TextToNumberTest, ExponentHeldAt32767) {
  // The 1 stands at decimal place 32701, so the held exponent leaves 32767 - 32701 = 66; the
  // written 40000 would leave 7299 and overflow.
  const Text tiny = "0." + Text(32700, '0') + "1E40000";
  EXPECT_EQ(textToNumber(tiny), 1e66);
  EXPECT_EQ(errorNumberOf([] { textToNumber("1E65536"); }), 6);
}

TEST(TextToNumberTest, OverflowAndTypeMarkErrors) {
  struct Case {
    std::string_view s;
    int expected;
  };
  // A % or & mark refuses a point or an exponent even when the value is whole and fits, as in
  // "1E2%"; otherwise the value must fit 16 or 32 bits.
  const Case cases[] = {
      {"1E400", 6},          {"-1.8E308", 6},     {"&H100000000", 6},   {"12%", kNoError},
      {"-32768%", kNoError}, {"12 %", kNoError},  {"70000%", 13},       {"32768%", 13},
      {"1.5%", 13},          {"1E2%", 13},        {"&H10000%", 13},     {"1.5&", 13},
      {"1E2&", 13},          {"3000000000&", 13}, {"70000&", kNoError}, {"1.5#", kNoError},
      {"1E2!", kNoError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorNumberOf([&] { textToNumber(c.s); }), c.expected) << c.s;
}

TEST(RoundToIntTest, HalvesGoToEven) {
  struct Case {
    double x;
    int32_t expected;
  };
  const Case cases[] = {
      {0.5, 0},       {1.5, 2},           {2.5, 2},         {3.5, 4},   {999.5, 1000},
      {-0.5, 0},      {-2.5, -2},         {-3.5, -4},       {0.49, 0},  {-1.51, -2},
      {2.5000001, 3}, {-32768.4, -32768}, {32767.4, 32767}, {565, 565},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundToInt16(c.x), c.expected) << c.x;
    EXPECT_EQ(roundToInt32(c.x), c.expected) << c.x;
  }
  EXPECT_EQ(roundToInt32(2147483647.4), INT32_MAX);
  // The range is tested after rounding: this half lies outside the type but goes to the even
  // INT32_MIN.
  EXPECT_EQ(roundToInt32(-2147483648.5), INT32_MIN);
}

TEST(RoundToIntTest, OutsideTheRangeIsOverflow) {
  struct Case {
    double x;
    int expected16;
    int expected32;
  };
  // 32767.5 goes to the even 32768 and so leaves the 16-bit range. NAN fails every comparison, so
  // the range test must be written to raise unless the value is proved inside.
  const Case cases[] = {
      {1e9, 6, kNoError},   {32767.5, 6, kNoError}, {-32768.6, 6, kNoError},
      {2147483647.5, 6, 6}, {-2147483649.0, 6, 6},  {INFINITY, 6, 6},
      {NAN, 6, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberOf([&] { roundToInt16(c.x); }), c.expected16) << c.x;
    EXPECT_EQ(errorNumberOf([&] { roundToInt32(c.x); }), c.expected32) << c.x;
  }
}

TEST(TextPartsTest, CutsWithinLimits) {
  const Text abc = "ABC";
  struct Case {
    Text actual;
    Text expected;
  };
  const Case cases[] = {
      {leftPart(abc, 0), ""},
      {leftPart(abc, 2), "AB"},
      {leftPart(abc, 99), "ABC"},
      {leftPart("", 5), ""},
      {joinText("TELVORIN.", "001"), "TELVORIN.001"},
      {joinText("", ""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(FindTextTest, FirstMatchAtOrAfterStart) {
  struct Case {
    int start;
    std::string_view s;
    std::string_view f;
    int expected;
  };
  // An empty f is found at start itself as long as start lies within s, but an empty s gives 0
  // whatever f is.
  const Case cases[] = {
      {1, "ABCABC", "ABC", 1},
      {2, "ABCABC", "ABC", 4},
      {4, "ABCABC", "ABC", 4},
      {5, "ABCABC", "ABC", 0},
      {99, "ABCABC", "C", 0},
      {1, "ABC", "ABCD", 0},
      {1, "ABC", "", 1},
      {3, "ABC", "", 3},
      {4, "ABC", "", 0},
      {1, "", "", 0},
      {1, "", "A", 0},
      {6, "ABCABC", "C", 6},
      // A match may begin on the second byte of a Shift-JIS character.
      {1, "\x83\x41\x41", "\x41\x41", 2},
      {2, std::string_view("\0a\0b", 4), std::string_view("\0", 1), 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findText(c.start, c.s, c.f), c.expected) << c.start << " " << c.s << " " << c.f;
  }
}

TEST(DivideTruncatingTest, TowardZero) {
  EXPECT_EQ(divideTruncating(8191, 4096), 1);
  // Rounding down would give -2 here.
  EXPECT_EQ(divideTruncating(-8191, 4096), -1);
  EXPECT_EQ(divideTruncating(4095, 4096), 0);
}

TEST(ConversionsTest, IllegalArgumentsRaiseFive) {
  const Text longest(kMaxTextLength, 'x');
  // The start is checked before the empty text, which would otherwise return 0 for the third call.
  const std::function<void()> calls[] = {
      [] { leftPart("ABC", -1); },
      [] { findText(0, "ABC", "A"); },
      [] { findText(-1, "", ""); },
      [&] { joinText(longest, "x"); },
  };
  for (const auto& call : calls) EXPECT_EQ(errorNumberOf(call), 5);
  // The limit itself is still allowed; only a longer result raises.
  EXPECT_EQ(joinText(longest, "").size(), static_cast<size_t>(kMaxTextLength));
}

TEST(ConversionsTest, ErrorNamesTheCallersLine) {
  // The default argument is evaluated where the call stands, so the error carries this test's
  // line. The call must stay exactly two lines below this one.
  const Where here = Where::current();
  try {
    leftPart("ABC", -1);
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.where.line(), here.line() + 2);
    EXPECT_STREQ(error.where.file_name(), here.file_name());
  }
}

}  // namespace
}  // namespace telvorin
