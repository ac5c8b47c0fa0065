#include "store/text_line.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "services/conversions.h"
#include "services/shift_jis.h"

namespace telvorin {

namespace {

constexpr int kSuffixColumn = 5;
constexpr int kSuffixWidth = 4;

bool isBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// Columns from..from+width-1 as far as the line reaches them, without a copy
// (and with no check left to substr, which would not be inlined).
std::string_view columns(std::string_view line, int from, int width = kMaxTextLength) {
  const auto start = static_cast<size_t>(from - 1);
  if (start >= line.size()) return {};
  return {line.data() + start, std::min(static_cast<size_t>(width), line.size() - start)};
}

int16_t prefixWord(std::string_view line, Where where) {
  return roundToInt16(textToNumber(columns(line, 1, kPrefixDigits), where), where);
}

uint16_t suffixWord(std::string_view line, Where where) {
  const std::string_view field = columns(line, kSuffixColumn, kSuffixWidth);
  if (field.find_first_not_of(' ') == std::string_view::npos) return 0;
  const int32_t suffix = roundToInt32(textToNumber(field, where), where);
  return complementSuffix(static_cast<uint32_t>(suffix));
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool areDigits(std::string_view field) {
  return std::all_of(field.begin(), field.end(), isDigit);
}

bool holdsCutCharacterByParse(std::string_view text) {
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = at + text.size();
  while (at != end) {
    if (!isShiftJisLeadByte(*at++)) continue;
    if (at == end || !isShiftJisTrailByte(*at++)) return true;
  }
  return false;
}

// Whether any byte could not follow a lead byte (0x00-0x3F, 0x7F,
// 0xFD-0xFF), eight at a time: in Japanese texts such bytes are rare.
bool holdsNonTrailByte(std::string_view text) {
  if (text.size() < 8) {
    return !std::all_of(text.begin(), text.end(),
                        [](char c) { return isShiftJisTrailByte(static_cast<uint8_t>(c)); });
  }
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = kOnes * 0x80;
  // Nonzero when a byte of x is below n (n at most 0x80).
  const auto holdsBelow = [](uint64_t x, uint64_t n) { return (x - kOnes * n) & ~x & kHighs; };
  const auto holdsNonTrail = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return (holdsBelow(word, kFirstTrailByte) | holdsBelow(~word, 0xFF - kLastTrailByte) |
            holdsBelow(word ^ (kOnes * kNoTrailByte), 1)) != 0;
  };
  for (size_t at = 0; at + 8 < text.size(); at += 8) {
    if (holdsNonTrail(at)) return true;
  }
  // The last eight bytes, which may overlap those already seen.
  return holdsNonTrail(text.size() - 8);
}

bool holdsCutCharacter(std::string_view text) {
  if (holdsNonTrailByte(text)) return holdsCutCharacterByParse(text);
  // Every byte may follow a lead, so only a lead at the end is cut. A byte
  // outside the lead range ends a character: the lead-range bytes after the
  // last such byte pair up from there, and an odd one out is a cut lead.
  size_t leads = 0;
  for (size_t at = text.size(); at > 0 && isShiftJisLeadByte(static_cast<uint8_t>(text[at - 1]));
       --at) {
    ++leads;
  }
  return leads % 2 == 1;
}

// The forms other than the common NNN-NNNN: NNN alone, NNN and five blanks.
bool hasShortCodeFieldForm(std::string_view line) {
  if (line.size() < kPrefixDigits || !areDigits(line.substr(0, kPrefixDigits))) return false;
  if (line.size() == kPrefixDigits) return true;
  if (line.size() < kCodeFieldWidth) return false;
  const std::string_view rest = line.substr(kPrefixDigits + 1, kCodeFieldWidth - kPrefixDigits - 1);
  const bool suffixForm = line[kPrefixDigits] == '-' ? areDigits(rest)
                          : line[kPrefixDigits] == ' '
                              ? rest.find_first_not_of(' ') == std::string_view::npos
                              : false;
  return suffixForm && endsCodeField(line);
}

// In place: the line read is not copied.
void checkText(UserLine& user, bool mayHoldCut) {
  if (mayHoldCut && holdsCutCharacter(user.text)) user.fault = LineFault::cutCharacter;
}

}  // namespace

UserLine readUserLine(std::string_view line, bool mayHoldCut) {
  UserLine user{
      .fault = LineFault::none, .carriesEntry = true, .words = {}, .text = entryTextOf(line)};
  if (readCommonCodeField(line, user.words)) {
    checkText(user, mayHoldCut);
    return user;
  }
  if (carriesNoEntry(line)) return {};
  if (!hasShortCodeFieldForm(line)) {
    return {.fault = LineFault::badForm, .carriesEntry = false, .words = {}, .text = {}};
  }
  // Digits and blanks only: the number rules cannot fail on them.
  readEntryWords(line, user.words);
  checkText(user, mayHoldCut);
  return user;
}

CodeFieldRead readCodeFieldOf(std::string_view line) {
  EntryWords words;
  try {
    if (!readEntryWords(line, words)) return {};
  } catch (const RunTimeError& error) {
    return {.field = {}, .errorNumber = error.number};
  }
  char field[32];
  if (words.suffixWord == 0) {
    std::snprintf(field, sizeof field, "%03d", words.prefix);
  } else {
    std::snprintf(field, sizeof field, "%03d-%04u", words.prefix,
                  static_cast<unsigned>(complementSuffix(words.suffixWord)));
  }
  return {.field = field, .errorNumber = 0};
}

std::string showLineBytes(std::string_view line) {
  constexpr size_t kShownBytes = 24;
  std::string shown;
  appendBytesShown(shown, line.substr(0, kShownBytes));
  if (line.size() > kShownBytes) shown += "...";
  return shown;
}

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

uint32_t commonCodeHeadOf(int16_t k) {
  const std::array<uint8_t, kCodeFieldWidth> field = codeFieldOf({k, complementSuffix(0)});
  uint32_t head;
  std::memcpy(&head, field.data(), sizeof head);
  return head;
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
