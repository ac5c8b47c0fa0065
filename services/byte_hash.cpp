#include "services/byte_hash.h"

#include <algorithm>
#include <cstring>

namespace telvorin {

namespace {

constexpr size_t kWord = sizeof(uint64_t);
constexpr size_t kTurn = sizeof(ByteHash::tail);
constexpr uint64_t kLift = 0x9E3779B97F4A7C15;

// The state apart from the record, so that the loop keeps it in registers.
struct Halves {
  uint64_t first;
  uint64_t second;
};

uint64_t loadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, kWord);
  return word;
}

// Each half of the state takes a word and the two are multiplied in full; the
// halves of the product folded together become the first half, its high half
// the second. A change of any bit of either word changes the whole product,
// and only a word equal to the half of the state that it meets can zero it.
Halves multiplyWords(Halves state, const uint8_t* bytes) {
  const unsigned __int128 product = static_cast<unsigned __int128>(state.first ^ loadWord(bytes)) *
                                    (state.second ^ loadWord(bytes + kWord));
  const auto high = static_cast<uint64_t>(product >> 64);
  return {static_cast<uint64_t>(product) ^ high, high};
}

// The high half of a product is no greater than either factor, so over zero
// words a second half kept bare would shrink to zero and wipe the state; it
// is lifted once a turn.
Halves takeTurn(Halves state, const uint8_t* bytes) {
  const Halves turned = multiplyWords(multiplyWords(state, bytes), bytes + 2 * kWord);
  return {turned.first, turned.second + kLift};
}

void takeTurn(ByteHash& hash, const uint8_t* bytes) {
  const Halves state = takeTurn({hash.first, hash.second}, bytes);
  hash.first = state.first;
  hash.second = state.second;
}

// Copies the first bytes into the tail, up to a whole turn, and takes that
// turn; returns how many bytes it copied.
size_t fillTail(ByteHash& hash, const uint8_t* bytes, size_t size) {
  const size_t taken = std::min(size, kTurn - hash.tailBytes);
  std::memcpy(hash.tail + hash.tailBytes, bytes, taken);
  hash.tailBytes += static_cast<unsigned>(taken);
  if (hash.tailBytes == kTurn) {
    takeTurn(hash, hash.tail);
    hash.tailBytes = 0;
  }
  return taken;
}

}  // namespace

void hashBytes(ByteHash& hash, const uint8_t* bytes, size_t size) {
  hash.length += size;
  if (hash.tailBytes != 0) {
    const size_t taken = fillTail(hash, bytes, size);
    bytes += taken;
    size -= taken;
  }
  Halves state = {hash.first, hash.second};
  // Four turns a loop: the loop's own instructions then cost little.
#pragma GCC unroll 4
  for (; size >= kTurn; size -= kTurn, bytes += kTurn) state = takeTurn(state, bytes);
  hash.first = state.first;
  hash.second = state.second;
  fillTail(hash, bytes, size);
}

// The tail is taken with zeros after it, and the length, taken last, tells
// those from bytes; the last rounds spread every bit over the whole hash.
uint64_t finishHash(const ByteHash& hash) {
  ByteHash last = hash;
  if (last.tailBytes != 0) {
    std::fill(last.tail + last.tailBytes, last.tail + kTurn, 0);
    takeTurn(last, last.tail);
  }
  std::fill(last.tail, last.tail + kTurn, 0);
  std::memcpy(last.tail, &last.length, kWord);
  takeTurn(last, last.tail);
  uint64_t state = last.first;
  state = (state ^ (state >> 29)) * 0xBF58476D1CE4E5B9;
  return state ^ (state >> 32);
}

}  // namespace telvorin
