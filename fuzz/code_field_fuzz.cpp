// The code field on every 8-byte buffer: an exact-size heap buffer so that a
// write outside bytes 0 to 7 is caught, and the digits compared with the
// quotients written out longhand wherever the prefix is in the formatter's
// range.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "store/text_line.h"

namespace telvorin {
namespace {

constexpr size_t kFieldSize = 8;
constexpr unsigned kLargestFormattedPrefix = 25599;

uint8_t digitOf(unsigned quotient) {
  return static_cast<uint8_t>(quotient | 0x30);
}

void checkField(const uint8_t* input) {
  const auto field = std::make_unique<uint8_t[]>(kFieldSize);
  std::memcpy(field.get(), input, kFieldSize);
  formatCodeField(std::span<uint8_t, kFieldSize>(field.get(), kFieldSize));
  const uint8_t* out = field.get();
  if (input[1] == 0x20) {
    require(std::memcmp(out, input, kFieldSize) == 0);
    return;
  }
  const unsigned prefix = input[0] + 256u * input[1];
  const unsigned suffixWord = input[2] + 256u * input[3];
  if (prefix <= kLargestFormattedPrefix) {
    require(out[0] == digitOf(prefix / 100));
    require(out[1] == digitOf(prefix / 10 % 10));
    require(out[2] == digitOf(prefix % 10));
  }
  if (suffixWord == 0) {
    require(out[3] == 0x20 && std::memcmp(out + 4, input + 4, 4) == 0);
    return;
  }
  const unsigned suffix = 0xFFFF - suffixWord;
  require(out[3] == '-');
  require(out[4] == digitOf(suffix / 1000));
  require(out[5] == digitOf(suffix / 100 % 10));
  require(out[6] == digitOf(suffix / 10 % 10));
  require(out[7] == digitOf(suffix % 10));
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + telvorin::kFieldSize <= size; at += telvorin::kFieldSize) {
    telvorin::checkField(data + at);
  }
  return 0;
}
