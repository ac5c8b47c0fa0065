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

uint16_t suffixWord(std::string_view line, Where where) {
  const Text field = midPart(line, kSuffixColumn, kSuffixWidth, where);
  if (field.find_first_not_of(' ') == Text::npos) return 0;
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

Text entryFromTextLine(std::string_view line, Where where) {
  const int16_t prefix = roundToInt16(textToNumber(leftPart(line, 3, where), where), where);
  const uint16_t suffix = suffixWord(line, where);
  Text entry(1, '\0');
  entry += packInt16(prefix);
  entry += packInt16(static_cast<int16_t>(suffix));
  entry += midPart(line, kTextColumn, kMaxTextLength, where);
  return entry;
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
