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

// Copies size bytes, most of them short, without a library call: two
// copies of a fixed size that overlap in the middle cover any size from
// that size to twice it.
inline void copyBytes(char* out, const char* in, size_t size) {
  const auto copyPair = [&](auto word) {
    constexpr size_t kSize = sizeof word;
    std::memcpy(&word, in, kSize);
    decltype(word) last;
    std::memcpy(&last, in + size - kSize, kSize);
    std::memcpy(out, &word, kSize);
    std::memcpy(out + size - kSize, &last, kSize);
  };
  struct Sixteen {
    uint64_t low, high;
  };
  if (size > 2 * sizeof(Sixteen)) {
    std::memcpy(out, in, size);
  } else if (size >= sizeof(Sixteen)) {
    copyPair(Sixteen{});
  } else if (size >= sizeof(uint64_t)) {
    copyPair(uint64_t{});
  } else if (size >= sizeof(uint32_t)) {
    copyPair(uint32_t{});
  } else {
    for (size_t i = 0; i < size; ++i) out[i] = in[i];
  }
}

}  // namespace telvorin
