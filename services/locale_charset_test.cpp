#include "services/locale_charset.h"

#include <gtest/gtest.h>

#include <utility>

namespace telvorin {
namespace {

TEST(LocaleCharsetTest, CodesetChoosesTheCharacterSet) {
  using enum LocaleCharset;
  const std::pair<const char*, LocaleCharset> cases[] = {
      {"UTF-8", utf8},
      {"utf8", utf8},
      {"ANSI_X3.4-1968", utf8},
      {"ISO-8859-1", utf8},
      {"", utf8},
      {"EUC-JP", eucJp},
      {"eucJP", eucJp},
      {"EUC-JP-MS", eucJp},
      {"EUC-JISX0213", eucJp},
      {"SHIFT_JIS", shiftJis},
      {"SJIS", shiftJis},
      {"CP932", shiftJis},
      {"WINDOWS-31J", shiftJis},
      {"SHIFT_JISX0213", shiftJis},
  };
  for (const auto& [codeset, charset] : cases)
    EXPECT_EQ(charsetOfCodeset(codeset), charset) << codeset;
}

// Where the name says it, the locale's files are not read.
TEST(LocaleCharsetTest, ANameOfUtf8OrCIsEnough) {
  const struct {
    const char* locale;
    bool enough;
  } cases[] = {
      {"", true},
      {"C", true},
      {"POSIX", true},
      {"C.UTF-8", true},
      {"C.utf8", true},
      {"ja_JP.UTF-8", true},
      {"en_US.utf-8@euro", true},
      {"ja_JP", false},
      {"ja_JP.eucJP", false},
      {"ja_JP.SJIS", false},
      {"japanese", false},
      {"ja_JP.UTF-8x", false},
      {"C@utf8", false},
  };
  for (const auto& [locale, enough] : cases) EXPECT_EQ(namesUtf8OrC(locale), enough) << locale;
}

// 大阪〜 (the wave dash CP932 has at 0x8160) and half-width ｱ; the bytes of
// a code that is no character are shown as \xNN, a lead byte before a byte
// that cannot follow it alone.
TEST(LocaleCharsetTest, EucJpKeepsEveryShiftJisCharacter) {
  const std::string sjis = "565-0871,\x91\xE5\x8D\xE3\x81\x60\xB1";
  const std::string euc = eucJpOfCp932(sjis);
  EXPECT_EQ(euc, "565-0871,\xC2\xE7\xBA\xE5\xA1\xC1\x8E\xB1");
  EXPECT_EQ(utf8OfEucJp(euc), "565-0871,\xE5\xA4\xA7\xE9\x98\xAA\xEF\xBD\x9E\xEF\xBD\xB1");
  const std::pair<std::string, std::string> unshown[] = {
      {"a\xFF"
       "b",
       "a\\xFFb"},
      {"\x85\x40\x91\xE5", "\\x85\\x40\xC2\xE7"},
      {"\x82 \x80", "\\x82 \\x80"},
      {"ab\x82", "ab\\x82"},
  };
  for (const auto& [stored, shown] : unshown) EXPECT_EQ(eucJpOfCp932(stored), shown) << stored;
  EXPECT_EQ(utf8OfEucJp("a\xFF"
                        "b"),
            "a?b");
}

// A refused line by its characters in each set: valid UTF-8 read as UTF-8,
// else as Shift-JIS; control characters, the backslash, codes that are no
// character and characters with no form in the set as \xNN; 24 characters.
TEST(LocaleCharsetTest, ALineIsShownByItsCharacters) {
  using enum LocaleCharset;
  const std::string sjisLine = "56-1,\x91\xE5\t\\\x85\x40\x82";
  const std::string utf8Line = "56-1,\xE5\xA4\xA7\x7F\xF0\x9F\x98\x80";
  const struct {
    LocaleCharset charset;
    std::string line;
    std::string shown;
  } cases[] = {
      {utf8, sjisLine, "56-1,\xE5\xA4\xA7\\x09\\x5C\\x85\\x40\\x82"},
      {shiftJis, sjisLine, "56-1,\x91\xE5\\x09\\x5C\\x85\\x40\\x82"},
      {eucJp, sjisLine, "56-1,\xC2\xE7\\x09\\x5C\\x85\\x40\\x82"},
      {utf8, utf8Line, "56-1,\xE5\xA4\xA7\\x7F\xF0\x9F\x98\x80"},
      {shiftJis, utf8Line, "56-1,\x91\xE5\\x7F\\xF0\\x9F\\x98\\x80"},
      {eucJp, utf8Line, "56-1,\xC2\xE7\\x7F\\xF0\\x9F\\x98\\x80"},
      {utf8, std::string(24, 'a'), std::string(24, 'a')},
      {utf8, std::string(25, 'a'), std::string(24, 'a') + "..."},
      {utf8, "\xC2\x85", "\\xC2\\x85"},
      {utf8, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lineShownIn(c.charset, c.line), c.shown) << c.line;
}

}  // namespace
}  // namespace telvorin
