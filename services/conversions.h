// Number and text conversions. Every rule here is part of a file format or of
// what the screen shows, so they are exact, not "close enough".
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "services/run_time_error.h"
#include "services/text.h"

namespace telvorin {

// The command tail from its raw form (the program's arguments joined by
// single blanks): leading blanks dropped, cut at the first CR or NUL, a to z
// upper-cased byte by byte.
Text readCommandTail(std::string_view raw);
Text joinArguments(int argc, const char* const* argv);

// A sign byte (blank or minus) and the decimal digits.
Text intToText(int32_t n);
// The same bytes written back from end, with no text made: gives where they
// begin, at most kMostIntTextBytes before end. Inline: the progress figures
// ask for them per block.
inline constexpr size_t kMostIntTextBytes = 11;
// "00" to "99", for two digits at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// Digits from the last ones back, then the sign byte.
inline char* putIntText(int32_t n, char* end) {
  char* at = end;
  const bool negative = n < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (magnitude % 100)], 2);
  }
  if (magnitude >= 10) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * magnitude], 2);
  } else {
    *--at = static_cast<char>('0' + magnitude);
  }
  *--at = negative ? '-' : ' ';
  return at;
}

// The number at the start of s; raises 6 (overflow) and 13 (type mark).
double textToNumber(std::string_view s, Where where = Where::current());
// Nearest integer, halves to even; raises 6 outside the type's range.
int16_t roundToInt16(double x, Where where = Where::current());
int32_t roundToInt32(double x, Where where = Where::current());

Text leftPart(std::string_view s, int n, Where where = Where::current());
// 1-based position of the first f in s at or after start, 0 when none.
int findText(int start, std::string_view s, std::string_view f, Where where = Where::current());
Text joinText(std::string_view a, std::string_view b, Where where = Where::current());

int32_t divideTruncating(int32_t a, int32_t b);

}  // namespace telvorin
