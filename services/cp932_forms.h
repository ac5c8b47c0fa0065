// What each code of CP932 gives in UTF-8 and back, as glibc's iconv
// converts it: constant tables made from the system's iconv when the
// program is built (services/cp932_table_maker.cpp), so that showing a text
// loads no converter and an export learns nothing as it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace telvorin {

// The states with a UTF-8 form come last.
enum CodeState : uint8_t { notShiftJis, leadByte, good, changed };

inline constexpr size_t kMostCodeBytes = 4;

// What one code (a single byte, or a lead byte and the next) gives.
struct CodeForm {
  uint8_t state = notShiftJis;  // CodeState
  uint8_t size = 0;             // of the code: 1 or 2 bytes
  uint8_t length = 0;           // of its UTF-8
  uint8_t bytes[kMostCodeBytes] = {};
  uint16_t backAs = 0;  // for a changed code: the code UTF-8 gives back
};

inline constexpr size_t kByteValues = 256;

// Each single byte's form; a lead byte's says only that it is one.
extern const CodeForm kCp932Singles[kByteValues];
// The row of each lead byte in kCp932Pairs, 256 codes a row.
extern const uint8_t kCp932Rows[kByteValues];
extern const CodeForm kCp932Pairs[];
// The UTF-8 of each code of two bytes that takes three and comes back as
// itself, as most of a Japanese text does, in the first three bytes of a
// word; 0 for every other. Indexed by the two bytes read as one word, as
// the export's loop reads them.
extern const uint32_t kCp932ThreeBytePairs[kByteValues * kByteValues];
inline size_t threeBytePairIndex(const uint8_t* code) {
  uint16_t word;
  std::memcpy(&word, code, sizeof word);
  return word;
}

}  // namespace telvorin
