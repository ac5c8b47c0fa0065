// Code field layout (8 bytes, rewritten in place):
//   in:  bytes 0-1 prefix word, bytes 2-3 suffix word (both little-endian),
//        bytes 4-7 four blanks from the caller
//   out: bytes 0-2 prefix digits, byte 3 "-" (or a blank when the suffix word
//        is 0), bytes 4-7 digits of the complemented suffix word (untouched
//        when the suffix word is 0)
// A buffer whose byte 1 is a blank is not a stored code and stays as it is.
#include <algorithm>
#include <array>

#include "store/text_line.h"

namespace telvorin {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kMinus = 0x2D;
constexpr uint8_t kDigitBits = 0x30;

// The leading position takes the whole quotient, so an out-of-range value
// gives a non-digit there; only its low 8 bits are kept so nothing spills.
constexpr uint8_t digitByte(unsigned value) {
  return static_cast<uint8_t>((value & 0xFF) | kDigitBits);
}

// The digits of 0 to 999, so that the export's hundred thousand fields need
// no division.
constexpr auto kThreeDigits = [] {
  std::array<std::array<uint8_t, 3>, 1000> digits{};
  for (unsigned value = 0; value < digits.size(); ++value) {
    digits[value] = {digitByte(value / 100), digitByte(value / 10 % 10), digitByte(value % 10)};
  }
  return digits;
}();

// And of 0 to 9999, for the suffixes.
constexpr auto kFourDigits = [] {
  std::array<std::array<uint8_t, 4>, kSuffixesPerPrefix> digits{};
  for (unsigned value = 0; value < digits.size(); ++value) {
    digits[value] = {digitByte(value / 1000), digitByte(value / 100 % 10),
                     digitByte(value / 10 % 10), digitByte(value % 10)};
  }
  return digits;
}();

void writeThreeDigits(uint8_t* out, unsigned value) {
  if (value < kThreeDigits.size()) {
    std::copy_n(kThreeDigits[value].begin(), 3, out);
    return;
  }
  out[0] = digitByte(value / 100);
  out[1] = digitByte(value % 100 / 10);
  out[2] = digitByte(value % 10);
}

}  // namespace

void formatCodeField(std::span<uint8_t, kCodeFieldWidth> field) {
  const unsigned prefix = field[0] | (field[1] << 8);
  const unsigned suffixWord = field[2] | (field[3] << 8);
  if (field[1] == kBlank) return;
  writeThreeDigits(&field[0], prefix);
  if (suffixWord == 0) {
    field[3] = kBlank;
    return;
  }
  field[3] = kMinus;
  writeSuffixDigits(&field[4], static_cast<uint16_t>(suffixWord));
}

void writeSuffixDigits(uint8_t* out, uint16_t suffixWord) {
  const unsigned suffix = complementSuffix(suffixWord);
  if (suffix < kFourDigits.size()) {
    std::copy_n(kFourDigits[suffix].begin(), 4, out);
    return;
  }
  out[0] = digitByte(suffix / 1000);
  writeThreeDigits(&out[1], suffix % 1000);
}

std::array<uint8_t, kCodeFieldWidth> codeFieldOf(EntryWords words) {
  std::array<uint8_t, kCodeFieldWidth> field;
  field.fill(' ');
  writeWord(field.data(), static_cast<uint16_t>(words.prefix));
  writeWord(field.data() + 2, words.suffixWord);
  formatCodeField(field);
  return field;
}

}  // namespace telvorin
