#include "services/byte_hash.h"

#include <algorithm>
#include <cstring>

namespace telvorin {

namespace {

constexpr size_t kWord = sizeof(uint64_t);
constexpr size_t kTurn = sizeof(ByteHash::tail);
constexpr uint64_t kLift = 0x7F4A7C15;  // an immediate of an addition

uint64_t loadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, kWord);
  return word;
}

// Each half of the lane takes a word and the two are multiplied in full; the
// halves of the product folded together become the first half, its high half
// the second. A change of any bit of either word changes the whole product,
// and only a word equal to the half of the lane that it meets can zero it.
HashLane multiplyWords(HashLane lane, const uint8_t* bytes) {
  const unsigned __int128 product = static_cast<unsigned __int128>(lane.first ^ loadWord(bytes)) *
                                    (lane.second ^ loadWord(bytes + kWord));
  const auto high = static_cast<uint64_t>(product >> 64);
  return {static_cast<uint64_t>(product) ^ high, high};
}

// The high half of a product is no greater than either factor, so over zero
// words a second half kept bare would shrink to zero and wipe the lane; it
// is lifted once a turn.
HashLane takeLaneTurn(HashLane lane, const uint8_t* bytes) {
  const HashLane turned = multiplyWords(multiplyWords(lane, bytes), bytes + 2 * kWord);
  return {turned.first, turned.second + kLift};
}

// The lanes apart from the record, so that the loop keeps them in registers.
using Lanes = std::array<HashLane, kHashLanes>;

inline Lanes takeTurn(Lanes lanes, const uint8_t* bytes) {
  for (size_t i = 0; i < kHashLanes; ++i) {
    lanes[i] = takeLaneTurn(lanes[i], bytes + i * kHashLaneBytes);
  }
  return lanes;
}

// Copies the first bytes into the tail, up to a whole turn, and takes that
// turn; returns how many bytes it copied.
size_t fillTail(ByteHash& hash, const uint8_t* bytes, size_t size) {
  const size_t taken = std::min(size, kTurn - hash.tailBytes);
  std::memcpy(hash.tail + hash.tailBytes, bytes, taken);
  hash.tailBytes += static_cast<unsigned>(taken);
  if (hash.tailBytes == kTurn) {
    hash.lanes = takeTurn(hash.lanes, hash.tail);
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
  Lanes lanes = hash.lanes;
  for (; size >= kTurn; size -= kTurn, bytes += kTurn) lanes = takeTurn(lanes, bytes);
  hash.lanes = lanes;
  fillTail(hash, bytes, size);
}

// The tail is taken with zeros after it; then the other lanes, in order, and
// the length, which tells those zeros from bytes, go into the first as words
// of a lane's turn; the last rounds spread every bit over the whole hash.
uint64_t finishHash(const ByteHash& hash) {
  Lanes lanes = hash.lanes;
  if (hash.tailBytes != 0) {
    uint8_t last[kTurn] = {};
    std::memcpy(last, hash.tail, hash.tailBytes);
    lanes = takeTurn(lanes, last);
  }
  HashLane folded = lanes[0];
  for (size_t i = 1; i <= kHashLanes; ++i) {
    uint64_t words[kHashLaneBytes / kWord] = {};
    if (i < kHashLanes) {
      words[0] = lanes[i].first;
      words[1] = lanes[i].second;
    } else {
      words[0] = hash.length;
    }
    folded = takeLaneTurn(folded, reinterpret_cast<const uint8_t*>(words));
  }
  uint64_t state = folded.first;
  state = (state ^ (state >> 29)) * 0xBF58476D1CE4E5B9;
  return state ^ (state >> 32);
}

}  // namespace telvorin
