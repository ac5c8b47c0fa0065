#include "services/conversions.h"

#include <array>
#include <cmath>
#include <cstring>

namespace telvorin {

namespace {

// Nearest integer, a value exactly halfway going to the even neighbour;
// independent of the floating-point rounding mode.
double roundHalfToEven(double x) {
  const double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // Even when half of it is whole: no call to the maths library, which the
  // program then need not load at all.
  return std::floor(below / 2) * 2 == below ? below : below + 1;
}

void requireCount(int n, Where where) {
  if (n < 0) raiseError(kErrorIllegalFunctionCall, where);
}

}  // namespace

Text readCommandTail(std::string_view raw) {
  const size_t first = raw.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  raw.remove_prefix(first);
  Text tail(raw.substr(0, raw.find_first_of(std::string_view("\r\0", 2))));
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return tail;
}

Text joinArguments(int argc, const char* const* argv) {
  Text joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

Text intToText(int32_t n) {
  char bytes[kMostIntTextBytes];
  char* const end = bytes + sizeof bytes;
  const char* const at = putIntText(n, end);
  return Text(at, static_cast<size_t>(end - at));
}

// Whole numbers in range, as the fields of a text line hold, need no rounding.
int16_t roundToInt16(double x, Where where) {
  if (x >= INT16_MIN && x <= INT16_MAX && static_cast<int16_t>(x) == x) {
    return static_cast<int16_t>(x);
  }
  const double rounded = roundHalfToEven(x);
  if (!(rounded >= INT16_MIN && rounded <= INT16_MAX)) raiseError(kErrorOverflow, where);
  return static_cast<int16_t>(rounded);
}

int32_t roundToInt32(double x, Where where) {
  if (x >= INT32_MIN && x <= INT32_MAX && static_cast<int32_t>(x) == x) {
    return static_cast<int32_t>(x);
  }
  const double rounded = roundHalfToEven(x);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) raiseError(kErrorOverflow, where);
  return static_cast<int32_t>(rounded);
}

Text leftPart(std::string_view s, int n, Where where) {
  requireCount(n, where);
  return Text(s.substr(0, n));
}

int findText(int start, std::string_view s, std::string_view f, Where where) {
  if (start <= 0) raiseError(kErrorIllegalFunctionCall, where);
  if (s.empty()) return 0;
  if (f.empty()) return static_cast<size_t>(start) <= s.size() ? start : 0;
  const size_t found = s.find(f, start - 1);
  return found == std::string_view::npos ? 0 : static_cast<int>(found + 1);
}

Text joinText(std::string_view a, std::string_view b, Where where) {
  if (a.size() + b.size() > kMaxTextLength) raiseError(kErrorIllegalFunctionCall, where);
  Text joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  return joined;
}

int32_t divideTruncating(int32_t a, int32_t b) {
  return a / b;
}

}  // namespace telvorin
