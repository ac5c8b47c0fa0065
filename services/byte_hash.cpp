#include "services/byte_hash.h"

#include <cstring>

namespace telvorin {

namespace {

constexpr size_t kWord = sizeof(uint64_t);
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15;  // odd

// The two halves of the full product folded together: a change of any bits
// of the word changes about half the bits of the state, the lower ones as
// well as the upper, so that no change of the next word can undo it but by
// chance. A product alone carries changes upwards only.
inline uint64_t mixWord(uint64_t state, uint64_t word) {
  const unsigned __int128 product = static_cast<unsigned __int128>(state ^ word) * kMultiplier;
  return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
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
  // Four words a turn: the loop's own instructions then cost little.
#pragma GCC unroll 4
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
