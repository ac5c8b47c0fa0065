#include "store/text_line.h"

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

uint16_t suffixWord(std::string_view line, Where where) {
  const std::string_view field = columns(line, kSuffixColumn, kSuffixWidth);
  if (field.find_first_not_of(' ') == std::string_view::npos) return 0;
  const int32_t suffix = roundToInt32(textToNumber(field, where), where);
  return static_cast<uint16_t>(~static_cast<uint32_t>(suffix));
}

}  // namespace

bool carriesNoEntry(std::string_view line) {
  for (const char c : line) {
    if (!isBlankOrTab(c)) return false;
  }
  return true;
}

void entryFromTextLine(std::string_view line, Text& entry, Where where) {
  const int16_t prefix = roundToInt16(textToNumber(columns(line, 1, 3), where), where);
  const uint16_t suffix = suffixWord(line, where);
  const char header[kEntryHeaderSize] = {
      '\0', static_cast<char>(prefix & 0xFF), static_cast<char>(prefix >> 8 & 0xFF),
      static_cast<char>(suffix & 0xFF), static_cast<char>(suffix >> 8)};
  entry.assign(header, kEntryHeaderSize);
  entry += columns(line, kTextColumn);
}

int16_t entryPrefix(std::string_view entry) {
  return unpackInt16(entry.substr(1));
}

LineFault findLineFault(std::string_view entry, int16_t previousPrefix) {
  const int16_t prefix = entryPrefix(entry);
  if (prefix < kLowestPrefix || prefix > kHighestPrefix) return LineFault::prefixOutOfRange;
  if (prefix < previousPrefix) return LineFault::prefixOutOfOrder;
  if (static_cast<int>(entry.size()) > kMaxEntrySize) return LineFault::tooLong;
  return LineFault::none;
}

}  // namespace telvorin
