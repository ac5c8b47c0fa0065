// The text line of an entry, both ways.
//
//   columns 1-3   prefix            4  "-", or a blank without suffix
//   columns 5-8   suffix            9  ","
//   column 10 on  text, byte for byte
//
// Read back, columns 4 and 9 are not read, and a field the line does not
// reach is taken as far as the line goes. Blank suffix columns (or none)
// give the suffix word 0, the form the export writes for an entry without
// suffix.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "services/run_time_error.h"
#include "services/text.h"
#include "store/block_format.h"
#include "store/block_store.h"

namespace telvorin {

inline constexpr size_t kPrefixDigits = 3;
inline constexpr size_t kCodeFieldWidth = 8;  // the prefix, "-" and the suffix
inline constexpr int kTextColumn = 10;

// The suffix word holds the suffix's bitwise complement, so that 0 is none;
// the same complement gives the suffix back.
constexpr uint16_t complementSuffix(uint32_t value) {
  return static_cast<uint16_t>(~value);
}

// A postal code of seven digits as one number (5650871), and the words of
// its entry.
inline constexpr int32_t kSuffixesPerPrefix = 10000;
constexpr EntryWords entryWordsOfCode(int32_t code) {
  return {static_cast<int16_t>(code / kSuffixesPerPrefix),
          complementSuffix(static_cast<uint32_t>(code % kSuffixesPerPrefix))};
}

// The code field of a stored entry, made in place (store/code_field.cpp: a
// unit of its own, as the per-line reading compiles to fewer instructions
// without it beside).
// field: prefix word and suffix word as stored (little-endian), then four
// blanks; rewritten to "565-0871" or "007     ".
void formatCodeField(std::span<uint8_t, kCodeFieldWidth> field);
// The four bytes that formatCodeField writes after the "-" for a suffix word
// that is not 0.
void writeSuffixDigits(uint8_t* out, uint16_t suffixWord);
// The code field of an entry of these words.
std::array<uint8_t, kCodeFieldWidth> codeFieldOf(EntryWords words);

// Why a line cannot go into the store.
enum class LineFault {
  none,
  prefixOutOfRange,
  prefixOutOfOrder,
  tooLong,
  // Only in the user's text files, checked before the others:
  badForm,       // not NNN, NNN-NNNN or NNN and five blanks, then the end or ","
  cutCharacter,  // a Shift-JIS character cut in two in the text
  otherPrefix,   // an entry of another prefix in a prefix text file
  // Marks of a tool that saved the file in another encoding
  // (store/encoding_marks.h), checked before all of the above:
  utf16,       // UTF-16 with a byte order mark, or big-endian
  utf16Le,     // UTF-16 little-endian without a byte order mark
  nulByte,     // a NUL byte, where the store would end the text
  eucJp,       // a line in EUC-JP
  latin1Mark,  // the 0xBF vim writes for a character latin1 has not
};

// Empty lines and lines of only blanks and TABs hold no entry.
bool carriesNoEntry(std::string_view line);
// Whether the line carries an entry, and then its stored words; raises 6
// or 13 for a field that does not fit its integer.
bool readEntryWords(std::string_view line, EntryWords& words, Where where = Where::current());
// The entry's text: the line from column 10, without a copy.
std::string_view entryTextOf(std::string_view line);
// A line of a user's text file, read only when it has the form of an entry:
// columns 1-3 digits, then the end, or "-" and four digits or five blanks,
// then the end or "," and a text of whole Shift-JIS characters. A slip there
// would otherwise be read by the number rules into another entry.
struct UserLine {
  LineFault fault = LineFault::none;  // none, badForm or cutCharacter
  bool carriesEntry = false;
  EntryWords words;
  std::string_view text;  // the line's own bytes
};
// The eight columns of a code field taken as one word, column 1 lowest: a
// byte is a digit when its high half is 3 and stays 3 with 6 added; then
// neighbouring digits are joined in pairs and the pairs in fours, so that
// each half of the word holds the value of its four columns.
template <typename Word>
constexpr Word eachByte(uint8_t byte) {
  return static_cast<Word>(~Word{0} / 0xFF * byte);
}
template <typename Word>
inline bool holdsDigitsOnly(Word word) {
  static_assert(std::endian::native == std::endian::little, "column 1 is the lowest byte");
  constexpr Word kHighHalves = eachByte<Word>(0xF0);
  constexpr Word kDigitHalves = eachByte<Word>(0x30);
  return (word & kHighHalves) == kDigitHalves &&
         ((word + eachByte<Word>(0x06)) & kHighHalves) == kDigitHalves;
}
template <typename Word>
inline Word valuesOfDigitFours(Word word) {
  Word value = word - eachByte<Word>(0x30);
  value = (value * (10 << 8 | 1)) >> 8 & (eachByte<Word>(0xFF) / 0xFFFF * 0xFF);
  return (value * (100 << 16 | 1)) >> 16 & (eachByte<Word>(0xFF) / 0xFFFFFFFF * 0xFFFF);
}
inline uint64_t codeFieldWordOf(std::string_view line) {
  uint64_t word;
  std::memcpy(&word, line.data(), kCodeFieldWidth);
  return word;
}

// The common code field, NNN-NNNN of plain digits (column 4 not read),
// whose values need none of the number rules; false for any other. Column
// 4 is taken as a 0, so that the prefix's four are NNN0.
inline bool readPlainCodeField(std::string_view line, EntryWords& words) {
  if (line.size() < kCodeFieldWidth) return false;
  constexpr int kColumn4 = 3 * 8;
  uint64_t word = codeFieldWordOf(line);
  word = (word & ~(uint64_t{0xFF} << kColumn4)) | uint64_t{'0'} << kColumn4;
  if (!holdsDigitsOnly(word)) return false;
  const uint64_t value = valuesOfDigitFours(word);
  words.prefix = static_cast<int16_t>((value & 0xFFFF) / 10);
  words.suffixWord = complementSuffix(static_cast<uint32_t>(value >> 32));
  return true;
}

// What ends the code field: the end of the line or the comma before the text.
inline bool endsCodeField(std::string_view line) {
  return line.size() == kCodeFieldWidth || line[kCodeFieldWidth] == ',';
}
// The common code field, NNN-NNNN of plain digits then the end or ",": a
// line of the form of an entry, and its words; false for any other line.
// The field is read and its form checked at once.
inline bool readCommonCodeField(std::string_view line, EntryWords& words) {
  return readPlainCodeField(line, words) && line[kPrefixDigits] == '-' && endsCodeField(line);
}
// The first four columns of a common code field of prefix k, "565-", as
// one word, for readCommonCodeFieldOf.
uint32_t commonCodeHeadOf(int16_t k);
// readCommonCodeField of a line whose prefix is known and which goes on
// past its code field: its first four columns are head, and only the
// suffix's are read. A line of the code field alone is left to the other.
inline bool readCommonCodeFieldOf(std::string_view line, uint32_t head, uint16_t& suffixWord) {
  if (line.size() <= kCodeFieldWidth || line[kCodeFieldWidth] != ',') return false;
  const uint64_t word = codeFieldWordOf(line);
  const auto suffix = static_cast<uint32_t>(word >> 32);
  if (static_cast<uint32_t>(word) != head || !holdsDigitsOnly(suffix)) return false;
  suffixWord = complementSuffix(valuesOfDigitFours(suffix));
  return true;
}
// mayHoldCut false: the text is known to hold no cut character (found by
// its masks), and is not looked at again.
UserLine readUserLine(std::string_view line, bool mayHoldCut = true);
// The code field the number rules read from a refused line ("565-0008",
// "565"), or the number of the run-time error they raise instead.
struct CodeFieldRead {
  std::string field;
  int errorNumber = 0;  // 0 where they read the field
};
CodeFieldRead readCodeFieldOf(std::string_view line);
// The line's bytes as printable ASCII (others as \xNN), cut short.
std::string showLineBytes(std::string_view line);
// Whether an entry of this prefix and size may follow one of previousPrefix
// (0 before the first).
LineFault findLineFault(int16_t prefix, size_t entrySize, int16_t previousPrefix);

}  // namespace telvorin
