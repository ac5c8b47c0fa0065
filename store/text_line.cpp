#include "store/text_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "services/conversions.h"

namespace telvorin {

namespace {

constexpr int kSuffixColumn = 5;
constexpr int kSuffixWidth = 4;
constexpr int kTextColumn = 10;

bool isBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// Columns from..from+width-1 as far as the line reaches them, without a copy.
std::string_view columns(std::string_view line, int from, int width = kMaxTextLength) {
  if (static_cast<size_t>(from) > line.size()) return {};
  return line.substr(from - 1, width);
}

int16_t prefixWord(std::string_view line, Where where) {
  return roundToInt16(textToNumber(columns(line, 1, 3), where), where);
}

uint16_t suffixWord(std::string_view line, Where where) {
  const std::string_view field = columns(line, kSuffixColumn, kSuffixWidth);
  if (field.find_first_not_of(' ') == std::string_view::npos) return 0;
  const int32_t suffix = roundToInt32(textToNumber(field, where), where);
  return static_cast<uint16_t>(~static_cast<uint32_t>(suffix));
}

// The common code field, NNN-NNNN of plain digits (column 4 not read),
// whose values need none of the number rules; false for any other. The
// eight columns are taken as one word, column 4 as a 0: a byte is a digit
// when its high half is 3 and stays 3 with 6 added; then neighbouring
// digits are joined in pairs and the pairs in fours, NNN0 and NNNN.
bool readPlainCodeField(std::string_view line, EntryWords& words) {
  constexpr size_t kWidth = kSuffixColumn + kSuffixWidth - 1;
  if (line.size() < kWidth) return false;
  uint64_t word;
  std::memcpy(&word, line.data(), kWidth);
  constexpr int kColumn4 = 3 * 8;
  word = (word & ~(uint64_t{0xFF} << kColumn4)) | uint64_t{'0'} << kColumn4;
  static_assert(std::endian::native == std::endian::little, "column 1 is the lowest byte");
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0;
  constexpr uint64_t kDigitHalves = 0x3030303030303030;
  if ((word & kHighHalves) != kDigitHalves) return false;
  if (((word + 0x0606060606060606) & kHighHalves) != kDigitHalves) return false;
  uint64_t value = word - kDigitHalves;
  value = (value * (10 << 8 | 1)) >> 8 & 0x00FF00FF00FF00FF;
  value = (value * (100 << 16 | 1)) >> 16 & 0x0000FFFF0000FFFF;
  words.prefix = static_cast<int16_t>((value & 0xFFFF) / 10);
  words.suffixWord = static_cast<uint16_t>(~(value >> 32));
  return true;
}

}  // namespace

bool carriesNoEntry(std::string_view line) {
  for (const char c : line) {
    if (!isBlankOrTab(c)) return false;
  }
  return true;
}

bool readEntryWords(std::string_view line, EntryWords& words, Where where) {
  // A plain code field is the common case, and such a line carries an entry.
  if (readPlainCodeField(line, words)) return true;
  if (carriesNoEntry(line)) return false;
  words.prefix = prefixWord(line, where);
  words.suffixWord = suffixWord(line, where);
  return true;
}

std::string_view entryTextOf(std::string_view line) {
  return columns(line, kTextColumn);
}

LineFault findLineFault(int16_t prefix, size_t entrySize, int16_t previousPrefix) {
  if (prefix < kLowestPrefix || prefix > kHighestPrefix) return LineFault::prefixOutOfRange;
  if (prefix < previousPrefix) return LineFault::prefixOutOfOrder;
  if (entrySize > static_cast<size_t>(kMaxEntrySize)) return LineFault::tooLong;
  return LineFault::none;
}

}  // namespace telvorin
