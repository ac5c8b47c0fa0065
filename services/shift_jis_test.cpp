#include "services/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

namespace telvorin {
namespace {

// Texts of characters of two bytes, taken eight bytes at a time where they
// can be, and what breaks them at each place in and past those eight.
TEST(ShiftJisTest, SpanEndsAtTheFirstCodeThatIsNoCharacter) {
  const std::string kanji = "\x96\x6B\x8A\x43\x93\xB9\x8E\x44";  // 北海道札
  const struct {
    std::string text;
    size_t span;
  } cases[] = {
      {kanji, 8},
      {kanji + kanji, 16},
      {kanji + "\x8E\x44", 10},
      {kanji + "\x8E\x44\x8E\x44\x8E\x44", 14},
      {"\x8E\x7F" + kanji, 0},
      {"\x8E\x44\x8E\x44\x8E\x44\x8E\x7F", 6},
      {"\x8E\x44\x8E\x44\x8E\x44\x8E\x20", 6},
      {"\x8E\x44\x8E\x44\x8E\x44\x0A\x44", 6},
      {kanji + "\x8E\x44\x8E\x44\x8E\x44\x8E\xFD", 14},
      {kanji + "\x8E\x44\xFD\x44\x8E\x44", 10},
      {"AB" + kanji, 10},
      {"\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8", 8},
      {"\x8E\x44\x8E\x44\x8E\x44\xB1\x44", 8},
      {kanji + "\x8E\x44\x8E\x44\x8E", 12},
      {"\xE0\x40\xFC\xFC\x81\x40\x9F\x40", 8},
      {"\xE0\x40\xFD\xFC\x81\x40\x9F\x40", 2},
      {"\xA0\x40\x81\x40\x81\x40\x81\x40", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shiftJisCharactersSpan(c.text), c.span);
  }
}

}  // namespace
}  // namespace telvorin
