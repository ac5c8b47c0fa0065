#include "services/byte_hash.h"

#include <cstring>

namespace telvorin {

namespace {

constexpr size_t kWord = sizeof(uint64_t);
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15;  // odd

// For each word a bijection of the state: two streams of one length that
// differ in a single word never meet again.
inline uint64_t mixWord(uint64_t state, uint64_t word) {
  state = (state ^ word) * kMultiplier;
  return state ^ (state >> 32);
}

void takeTailByte(ByteHash& hash, uint8_t byte) {
  hash.tail |= uint64_t{byte} << (8 * hash.tailBytes);
  if (++hash.tailBytes < kWord) return;
  hash.state = mixWord(hash.state, hash.tail);
  hash.tail = 0;
  hash.tailBytes = 0;
}

}  // namespace

void hashBytes(ByteHash& hash, const uint8_t* bytes, size_t size) {
  hash.length += size;
  for (; hash.tailBytes != 0 && size > 0; --size) takeTailByte(hash, *bytes++);
  uint64_t state = hash.state;
  for (; size >= kWord; size -= kWord, bytes += kWord) {
    uint64_t word;
    std::memcpy(&word, bytes, kWord);
    state = mixWord(state, word);
  }
  hash.state = state;
  for (; size > 0; --size) takeTailByte(hash, *bytes++);
}

// The length tells a tail of zero bytes from none; the last rounds spread
// every bit of the state over the whole hash.
uint64_t finishHash(const ByteHash& hash) {
  uint64_t state = mixWord(mixWord(hash.state, hash.tail), hash.length);
  state = (state ^ (state >> 29)) * 0xBF58476D1CE4E5B9;
  return state ^ (state >> 32);
}

}  // namespace telvorin
