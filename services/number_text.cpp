// Reading the number at the start of a text. The decimal form, with bytes
// blank, TAB, LF and CR passed over wherever they stand:
//   [+|-] digits [. digits] [E|D [+|-] digits] [% | # | ! | &]
// or, directly after "&", a hexadecimal ("&H") or octal ("&O" or just "&")
// integer, passed over nothing. Anything after the number is ignored.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "services/conversions.h"

namespace telvorin {

namespace {

constexpr int kSignificantDigits = 18;
constexpr int kMaxExponent = 32767;
constexpr uint64_t kMaxRadixValue = 0xFFFFFFFF;

// Reads s from a position; the end of s reads as a NUL, which ends every form.
struct Cursor {
  std::string_view s;
  size_t at = 0;
};

char byteAt(const Cursor& cursor) {
  return cursor.at < cursor.s.size() ? cursor.s[cursor.at] : 0;
}

bool isPassedOver(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next byte that counts inside a decimal number.
char nextDecimalByte(Cursor& cursor) {
  while (isPassedOver(byteAt(cursor))) ++cursor.at;
  return byteAt(cursor);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int radixDigitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

bool fitsInt16(double x) {
  return x >= INT16_MIN && x <= INT16_MAX;
}
bool fitsInt32(double x) {
  return x >= INT32_MIN && x <= INT32_MAX;
}

void checkTypeMark(char mark, double value, bool isWholeForm, Where where) {
  if (mark == '%' && !(isWholeForm && fitsInt16(value))) raiseError(kErrorTypeMismatch, where);
  if (mark == '&' && !(isWholeForm && fitsInt32(value))) raiseError(kErrorTypeMismatch, where);
}

bool isTypeMark(char c) {
  return c == '%' || c == '#' || c == '!' || c == '&';
}

double readRadixNumber(Cursor& cursor, Where where) {
  int base = 8;
  if (byteAt(cursor) == 'H') {
    base = 16;
    ++cursor.at;
  } else if (byteAt(cursor) == 'O') {
    ++cursor.at;
  }
  uint64_t value = 0;
  for (int digit; (digit = radixDigitValue(byteAt(cursor))) < base; ++cursor.at) {
    value = value * base + digit;
    if (value > kMaxRadixValue) raiseError(kErrorOverflow, where);
  }
  const double number = value <= 0xFFFF ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
  const char mark = byteAt(cursor);
  if (isTypeMark(mark)) checkTypeMark(mark, number, true, where);
  return number;
}

// A decimal number as its significant digits and the power of ten that
// scales them.
struct DecimalForm {
  bool negative = false;
  std::array<char, kSignificantDigits> digits{};
  int digitCount = 0;
  int64_t exponent = 0;
  bool hasPoint = false;
  bool hasExponent = false;
};

// Leading zeros are not significant; digits past the last significant one
// only move the point.
void addDigit(DecimalForm& form, char digit, bool afterPoint) {
  if (digit == '0' && form.digitCount == 0) {
    if (afterPoint) --form.exponent;
    return;
  }
  if (form.digitCount < kSignificantDigits) {
    form.digits[form.digitCount++] = digit;
    if (afterPoint) --form.exponent;
  } else if (!afterPoint) {
    ++form.exponent;
  }
}

int readExponent(Cursor& cursor) {
  bool negative = false;
  const char sign = nextDecimalByte(cursor);
  if (sign == '+' || sign == '-') {
    negative = sign == '-';
    ++cursor.at;
  }
  int exponent = 0;
  for (char c; isDigit(c = nextDecimalByte(cursor)); ++cursor.at) {
    exponent = std::min(exponent * 10 + (c - '0'), kMaxExponent);
  }
  return negative ? -exponent : exponent;
}

DecimalForm readDecimalForm(Cursor& cursor) {
  DecimalForm form;
  const char sign = nextDecimalByte(cursor);
  if (sign == '+' || sign == '-') {
    form.negative = sign == '-';
    ++cursor.at;
  }
  for (char c; isDigit(c = nextDecimalByte(cursor)); ++cursor.at) addDigit(form, c, false);
  if (nextDecimalByte(cursor) == '.') {
    form.hasPoint = true;
    ++cursor.at;
    for (char c; isDigit(c = nextDecimalByte(cursor)); ++cursor.at) addDigit(form, c, true);
  }
  const char marker = nextDecimalByte(cursor);
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    form.hasExponent = true;
    ++cursor.at;
    form.exponent += readExponent(cursor);
  }
  return form;
}

// The nearest real, left to the C library's correctly rounded conversion.
double valueOf(const DecimalForm& form, Where where) {
  if (form.digitCount == 0) return 0;
  std::array<char, kSignificantDigits + 24> text{};
  char* end = std::copy_n(form.digits.begin(), form.digitCount, text.begin());
  *end++ = 'e';
  std::to_chars(end, text.end() - 1, form.exponent);
  const double magnitude = std::strtod(text.data(), nullptr);
  if (std::isinf(magnitude)) raiseError(kErrorOverflow, where);
  return form.negative ? -magnitude : magnitude;
}

double readDecimalNumber(Cursor& cursor, Where where) {
  const DecimalForm form = readDecimalForm(cursor);
  const double number = valueOf(form, where);
  const char mark = nextDecimalByte(cursor);
  if (isTypeMark(mark)) checkTypeMark(mark, number, !form.hasPoint && !form.hasExponent, where);
  return number;
}

// Digits and nothing else, as every field of an exported text line holds:
// their value is an integer that a double holds exactly. False for anything
// else, which the general reader takes.
bool readPlainDigits(std::string_view s, double& value) {
  constexpr size_t kMostExactDigits = 15;
  if (s.empty() || s.size() > kMostExactDigits) return false;
  int64_t digits = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    digits = digits * 10 + (c - '0');
  }
  value = static_cast<double>(digits);
  return true;
}

}  // namespace

double textToNumber(std::string_view s, Where where) {
  double plain = 0;
  if (readPlainDigits(s, plain)) return plain;
  Cursor cursor{s};
  while (byteAt(cursor) == ' ' || byteAt(cursor) == '\t' || byteAt(cursor) == '\n') ++cursor.at;
  if (byteAt(cursor) == '&') {
    ++cursor.at;
    return readRadixNumber(cursor, where);
  }
  return readDecimalNumber(cursor, where);
}

}  // namespace telvorin
