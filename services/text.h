// Texts are byte strings of 0 to 32767 bytes; Shift-JIS characters are just
// two bytes to every operation here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace telvorin {

using Text = std::string;
inline constexpr int kMaxTextLength = 32767;

// Truth values of the program's model: -1 for true, 0 for false.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

// The eight bytes at `at` with the high bit of each byte below 0x20 set
// (every byte that ends or changes a line is one); only the lowest flagged
// byte is sure to be a true one, those above it may be false alarms.
inline uint64_t bytesBelowBlank(const char* at) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return (bytes - kOnes * 0x20) & ~bytes & kHighBits;
}

}  // namespace telvorin
