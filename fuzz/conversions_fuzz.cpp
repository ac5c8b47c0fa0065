// Number reading, rounding and the text parts against slow references that
// follow the rules directly: the decimal value is kept as exact digits and a
// power of ten and compared, in big-integer arithmetic, with the real that
// came out, so "nearest real" is checked exactly for every digit count.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/conversions.h"

namespace telvorin {
namespace {

// Unsigned big integers, 32-bit words, least significant first: just enough
// to compare digits * 10^e with m * 2^p exactly.
using Big = std::vector<uint32_t>;

// Zero becomes an empty vector and the top word is otherwise nonzero; compareBig depends on that
// form when it compares sizes first.
Big bigOf(uint64_t n) {
  Big big;
  for (; n != 0; n >>= 32) big.push_back(static_cast<uint32_t>(n));
  return big;
}

// Multiplies in place. The largest product plus carry still fits in 64 bits, and the factors used
// here are nonzero, so no zero word appears at the top and an empty number stays empty.
void multiplySmall(Big& big, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& word : big) {
    const uint64_t product = uint64_t{word} * factor + carry;
    word = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) big.push_back(static_cast<uint32_t>(carry));
}

void multiplyByPowerOfTen(Big& big, int64_t k) {
  // 10^9 is the largest power of ten that fits in a 32-bit word, so k = 20 takes two of these
  // steps and then two by 10.
  for (; k >= 9; k -= 9) multiplySmall(big, 1000000000);
  for (; k > 0; --k) multiplySmall(big, 10);
}

void multiplyByPowerOfTwo(Big& big, int64_t k) {
  for (; k >= 16; k -= 16) multiplySmall(big, 1 << 16);
  // The loop leaves k at 15 or less, so the shift stays within the word. For k = 971 there are 60
  // steps of 16 and a last factor of 2^11.
  if (k > 0) multiplySmall(big, 1u << k);
}

int compareBig(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The sign of significand * 10^exponent10 - r * 2^exponent2.
int compareScaled(uint64_t significand, int64_t exponent10, uint64_t r, int64_t exponent2) {
  Big left = bigOf(significand);
  Big right = bigOf(r);
  // A negative exponent is applied to the other side as a positive one, so both sides stay
  // integers. Comparing 25 * 10^-1 with 5 * 2^-1 multiplies the right by 10 and the left by 2,
  // giving 50 against 50 and the result 0.
  multiplyByPowerOfTen(exponent10 >= 0 ? left : right, std::abs(exponent10));
  multiplyByPowerOfTwo(exponent2 >= 0 ? right : left, std::abs(exponent2));
  return compareBig(left, right);
}

// A number as the text spells it.
struct WrittenNumber {
  bool isRadix = false;
  // Once this is set radixValue has no meaning, and checkRadixReading returns before it looks at
  // it.
  bool radixBeyond32Bits = false;
  int64_t radixValue = 0;
  bool negative = false;
  uint64_t significand = 0;  // at most 18 digits, trailing zeros moved to the exponent
  int significandDigits = 0;
  int64_t exponent = 0;
  bool hasPoint = false;
  bool hasExponent = false;
  // The byte right after the number, or 0 at the end of the text; only '%' and '&' restrict the
  // value, in markAllows.
  char mark = 0;
};

bool isDecimalDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int digitValueIn(int base, unsigned char c) {
  // 99 is above both bases used, so a byte that is no digit gives -1, as does a digit too large
  // for the base, such as '9' in base 8.
  int value = 99;
  if (isDecimalDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// The decimal digits read, mantissa as a string; only afterwards cut to the
// significant digits, dropping (not rounding) the rest.
void settleDigits(WrittenNumber& number, const std::string& whole, const std::string& fraction,
                  int64_t writtenExponent) {
  std::string digits = whole + fraction;
  int64_t exponent = writtenExponent - static_cast<int64_t>(fraction.size());
  // When there are only zeros or no digits at all, the search returns npos; the minimum turns that
  // into the full length and everything is erased.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 18) {
    // Each dropped digit moves the power of ten up by one, so 20 digits lose two and gain 2 in the
    // exponent. Eighteen digits are certain to fit in 64 bits.
    exponent += static_cast<int64_t>(digits.size()) - 18;
    digits.resize(18);
  }
  // For "12.50" the digits 1250 with exponent -2 become 125 with exponent -1. A negative exponent
  // on a nonzero number therefore means a real fraction, which smallIntegerOf relies on.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  number.significandDigits = static_cast<int>(digits.size());
  number.significand = digits.empty() ? 0 : std::stoull(digits);
  number.exponent = exponent;
}

WrittenNumber readWritten(std::string_view s) {
  WrittenNumber number;
  size_t i = 0;
  // Reading past the end yields 0, which matches no blank, sign or digit, so the loops below stop
  // there without bounds checks of their own.
  auto at = [&](size_t k) -> unsigned char { return k < s.size() ? s[k] : 0; };
  while (at(i) == 0x20 || at(i) == 0x09 || at(i) == 0x0A) ++i;
  if (at(i) == '&') {
    ++i;
    int base = 8;
    if (at(i) == 'H') base = 16;
    if (at(i) == 'H' || at(i) == 'O') ++i;
    uint64_t value = 0;
    for (int digit; (digit = digitValueIn(base, at(i))) >= 0; ++i) {
      // Accumulation stops at the first value above 32 bits, which keeps the 64-bit value from
      // overflowing however many digits follow.
      if (!number.radixBeyond32Bits) value = value * base + digit;
      if (value > 0xFFFFFFFFu) number.radixBeyond32Bits = true;
    }
    number.isRadix = true;
    // Up to 0xFFFF the bits are taken as a signed 16-bit number, above that as a signed 32-bit
    // one: &HFFFF gives -1, &H10000 gives 65536 and &HFFFFFFFF gives -1 again.
    number.radixValue =
        value <= 0xFFFF ? int64_t{static_cast<int16_t>(value)} : static_cast<int32_t>(value);
    number.mark = static_cast<char>(at(i));
    return number;
  }
  // Unlike the loop before the '&' test, this one also passes over CR. A CR in front of '&'
  // therefore leads to the decimal path, where the number has no digits and '&' becomes its mark.
  auto passOver = [&] {
    while (at(i) == 0x20 || at(i) == 0x09 || at(i) == 0x0A || at(i) == 0x0D) ++i;
  };
  auto readDigits = [&] {
    std::string digits;
    // Blanks are skipped before every digit, so "1 2" reads as 12.
    for (passOver(); isDecimalDigit(at(i)); passOver()) digits += static_cast<char>(at(i++));
    return digits;
  };
  passOver();
  if (at(i) == '+' || at(i) == '-') number.negative = at(i++) == '-';
  const std::string whole = readDigits();
  std::string fraction;
  if (at(i) == '.') {
    number.hasPoint = true;
    ++i;
    fraction = readDigits();
  }
  int64_t writtenExponent = 0;
  const unsigned char marker = at(i) | 0x20;
  if (marker == 'e' || marker == 'd') {
    number.hasExponent = true;
    ++i;
    passOver();
    bool negativeExponent = false;
    if (at(i) == '+' || at(i) == '-') negativeExponent = at(i++) == '-';
    for (const char digit : readDigits()) {
      // The cap keeps a long run of exponent digits from overflowing, and 32767 is still far
      // outside the range of a real.
      writtenExponent = std::min<int64_t>(writtenExponent * 10 + (digit - '0'), 32767);
    }
    if (negativeExponent) writtenExponent = -writtenExponent;
  }
  passOver();
  number.mark = static_cast<char>(at(i));
  settleDigits(number, whole, fraction, writtenExponent);
  return number;
}

// Where the exact decimal value lies among the reals.
enum class Range { zero, belowSmallestNormal, ordinary, justBeyondLargest, beyondRounding };

Range rangeOf(const WrittenNumber& n) {
  if (n.significand == 0) return Range::zero;
  // For 125 with exponent -1 this is -1 + 3 - 1 = 1, and 12.5 does lie between 10^1 and 10^2.
  const int64_t magnitude = n.exponent + n.significandDigits - 1;  // 10^magnitude <= value
  // These two early answers also bound the work: exponents in the thousands never reach the
  // big-integer multiplications.
  if (magnitude >= 309) return Range::beyondRounding;
  if (magnitude <= -309) return Range::belowSmallestNormal;
  if (compareScaled(n.significand, n.exponent, 1, -1022) < 0) return Range::belowSmallestNormal;
  // (2^53 - 1) * 2^971 is the largest finite real, just as 1 * 2^-1022 above is the smallest
  // normal one.
  if (compareScaled(n.significand, n.exponent, (uint64_t{1} << 53) - 1, 971) <= 0) {
    return Range::ordinary;
  }
  // Halfway between the largest real and the next power of two rounds away.
  if (compareScaled(n.significand, n.exponent, (uint64_t{1} << 54) - 1, 970) < 0) {
    return Range::justBeyondLargest;
  }
  return Range::beyondRounding;
}

// value is the real nearest to the exact decimal, a tie going to the even one.
bool isNearest(const WrittenNumber& n, double value) {
  if (std::isinf(value) || std::isnan(value) || value == 0) return false;
  if (std::signbit(value) != n.negative) return false;
  int binaryExponent = 0;
  const double fraction = std::frexp(std::fabs(value), &binaryExponent);
  const auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  // The extra -2 makes the magnitude equal to 4m * 2^p, so the midpoints to the neighbours are the
  // integers 4m + 2 and 4m - 2. For the value 1, m is 2^52 and p is -54.
  const int64_t p = binaryExponent - 53 - 2;
  const bool even = m % 2 == 0;
  const int above = compareScaled(n.significand, n.exponent, 4 * m + 2, p);
  if (above > 0 || (above == 0 && !even)) return false;
  // Just below a power of two the reals lie twice as close, so the lower midpoint is 4m - 1.
  // DBL_MIN is excepted because the subnormals under it keep the same spacing.
  const bool lowestInBinade = m == uint64_t{1} << 52 && std::fabs(value) > DBL_MIN;
  const int below =
      compareScaled(n.significand, n.exponent, lowestInBinade ? 4 * m - 1 : 4 * m - 2, p);
  return below > 0 || (below == 0 && even);
}

// The value as an integer when it is one that small; nullopt when beyond 10^18.
std::optional<int64_t> smallIntegerOf(const WrittenNumber& n) {
  if (n.significand == 0) return 0;
  // The exponent plus the digit count is the number of digits before the point; holding it to 18
  // keeps the multiplication below within 64 bits.
  if (n.exponent < 0 || n.exponent + n.significandDigits > 18) return std::nullopt;
  int64_t value = static_cast<int64_t>(n.significand);
  for (int64_t k = 0; k < n.exponent; ++k) value *= 10;
  return n.negative ? -value : value;
}

bool markAllows(const WrittenNumber& n) {
  if (n.mark != '%' && n.mark != '&') return true;
  if (n.isRadix) return n.mark == '&' || (n.radixValue >= INT16_MIN && n.radixValue <= INT16_MAX);
  // The spelling decides here, not the value: "1.0%" and "1E2&" are refused although both are
  // whole numbers.
  if (n.hasPoint || n.hasExponent) return false;
  const std::optional<int64_t> value = smallIntegerOf(n);
  if (!value) return false;
  return n.mark == '%' ? *value >= INT16_MIN && *value <= INT16_MAX
                       : *value >= INT32_MIN && *value <= INT32_MAX;
}

void checkRadixReading(const WrittenNumber& n, int error, double value) {
  if (n.radixBeyond32Bits) {
    require(error == kNoError || error == kErrorOverflow || error == kErrorTypeMismatch);
    return;
  }
  if (!markAllows(n)) {
    require(error == kErrorTypeMismatch);
    return;
  }
  require(error == kNoError && value == static_cast<double>(n.radixValue));
}

void checkDecimalReading(const WrittenNumber& n, int error, double value) {
  const Range range = rangeOf(n);
  // Overflow is settled before the mark is looked at, so "1E400%" must give overflow and not a
  // type mismatch.
  if (range == Range::beyondRounding) {
    require(error == kErrorOverflow);
    return;
  }
  if (range == Range::justBeyondLargest && error == kErrorOverflow) return;
  if (!markAllows(n)) {
    require(error == kErrorTypeMismatch);
    return;
  }
  require(error == kNoError);
  switch (range) {
    case Range::zero:
      require(value == 0);
      break;
    case Range::belowSmallestNormal:
      // Anything from zero up to the smallest normal real is accepted, and the sign is left
      // unchecked.
      require(std::fabs(value) <= DBL_MIN);
      break;
    case Range::justBeyondLargest:
      require(std::fabs(value) == DBL_MAX && std::signbit(value) == n.negative);
      break;
    default:
      require(isNearest(n, value));
  }
}

// Nearest integer with halves to even, from the integer part and the exact
// remaining fraction; nullopt when it does not fit in [low, high].
std::optional<int64_t> referenceRound(double x, int64_t low, int64_t high) {
  // The bound rejects infinities too and keeps the conversion to a 64-bit integer defined.
  if (std::isnan(x) || !(std::fabs(x) < 0x1p62)) return std::nullopt;
  const auto whole = static_cast<int64_t>(x);              // toward zero
  const double fraction = x - static_cast<double>(whole);  // exact below 2^62
  int64_t rounded = whole;
  const int64_t away = x < 0 ? -1 : 1;
  if (std::fabs(fraction) > 0.5) rounded += away;
  // 2.5 stays at 2 because 2 is even, 3.5 goes to 4 and -1.5 to -2. The range test follows the
  // rounding, so 32767.5 fails for 16 bits while -32768.5 still fits.
  if (std::fabs(fraction) == 0.5 && whole % 2 != 0) rounded += away;
  if (rounded < low || rounded > high) return std::nullopt;
  return rounded;
}

void checkRounding(double x) {
  int16_t small = 0;
  const int smallError = errorNumberOf([&] { small = roundToInt16(x); });
  const std::optional<int64_t> expectedSmall = referenceRound(x, INT16_MIN, INT16_MAX);
  require(expectedSmall ? smallError == kNoError && small == *expectedSmall
                        : smallError == kErrorOverflow);
  int32_t large = 0;
  const int largeError = errorNumberOf([&] { large = roundToInt32(x); });
  const std::optional<int64_t> expectedLarge = referenceRound(x, INT32_MIN, INT32_MAX);
  require(expectedLarge ? largeError == kNoError && large == *expectedLarge
                        : largeError == kErrorOverflow);
}

void checkNumberReading(std::string_view s) {
  double value = 0;
  const int error = errorNumberOf([&] { value = textToNumber(s); });
  const WrittenNumber written = readWritten(s);
  if (written.isRadix) {
    checkRadixReading(written, error, value);
  } else {
    checkDecimalReading(written, error, value);
  }
  if (error == kNoError) checkRounding(value);
}

// Positions count from 1 and 0 means not found. The caller must pass a start of at least 1, since
// at - 1 is used as an offset.
int referenceFind(int start, std::string_view s, std::string_view f) {
  if (s.empty()) return 0;
  const int length = static_cast<int>(s.size());
  if (f.empty()) return start <= length ? start : 0;
  // For "bc" in "abc" the last position tried is 3 - 2 + 1 = 2; when f is longer than s the limit
  // drops below 1 and the loop never runs.
  for (int at = start; at <= length - static_cast<int>(f.size()) + 1; ++at) {
    if (s.compare(at - 1, f.size(), f) == 0) return at;
  }
  return 0;
}

void checkTextParts(FuzzedDataProvider& provider) {
  const std::string s = provider.ConsumeRandomLengthString(600);
  const std::string f = provider.ConsumeRandomLengthString(8);
  const int length = static_cast<int>(s.size());
  // The range reaches past both ends, so starts that must raise an error and starts beyond the
  // text both occur.
  const int start = provider.ConsumeIntegralInRange(-2, length + 3);
  const int n =
      provider.ConsumeBool() ? kMaxTextLength : provider.ConsumeIntegralInRange(-2, length + 3);

  int found = 0;
  const int findError = errorNumberOf([&] { found = findText(start, s, f); });
  require(start <= 0 ? findError == kErrorIllegalFunctionCall
                     : findError == kNoError && found == referenceFind(start, s, f));

  Text part;
  // A negative n is raised to 0 before the cast, which would otherwise turn it into a huge count.
  const size_t count = static_cast<size_t>(std::max(n, 0));
  require(errorNumberOf([&] { part = leftPart(s, n); }) ==
          (n < 0 ? kErrorIllegalFunctionCall : kNoError));
  if (n >= 0) require(part == s.substr(0, std::min(count, s.size())));
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkNumberReading(text);
  if (size >= sizeof(double)) {
    double raw = 0;
    // Raw bytes reach NaN, infinities and other bit patterns that the text path seldom yields;
    // copying avoids any demand on the alignment of data.
    std::memcpy(&raw, data, sizeof raw);
    checkRounding(raw);
  }
  FuzzedDataProvider provider(data, size);
  checkTextParts(provider);
  return 0;
}
