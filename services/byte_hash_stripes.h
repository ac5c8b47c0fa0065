// The forms of the hash's inner loop, and the keys they share. The lanes add
// the stripes of a block of 32, each stripe with keys of its own place, so
// that stripes moved within a block change the sum; at the end of a block
// each lane is scrambled, so that blocks moved change it too. The scramble
// is one to one: no run of bytes after a change can wear the change away.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/byte_hash.h"

namespace telvorin {

inline constexpr size_t kHashStripesPerBlock = 32;

// Spreads every bit of a word over all of it, one to one.
constexpr uint64_t spreadBits(uint64_t word) {
  word = (word ^ (word >> 31)) * 0x243F6A8885A308D3;  // the fraction of pi
  word = (word ^ (word >> 29)) * 0xB7E151628AED2A6B;  // the fraction of e
  return word ^ (word >> 32);
}

// Words of no pattern, each apart from the others.
template <size_t kCount>
constexpr std::array<uint64_t, kCount> makeHashKeys(uint64_t first) {
  std::array<uint64_t, kCount> keys = {};
  for (size_t i = 0; i < kCount; ++i) keys[i] = spreadBits((first + i) * 0x9E3779B97F4A7C15);
  return keys;
}

// The keys of lane i at place p of a block are at p * kHashLanes + i.
inline constexpr size_t kStripeKeyCount = kHashStripesPerBlock * kHashLanes;
alignas(64) inline constexpr auto kStripeKeys = makeHashKeys<kStripeKeyCount>(1);
alignas(64) inline constexpr auto kScrambleKeys = makeHashKeys<kHashLanes>(1 + kStripeKeyCount);
// Odd, so that the multiply is one to one; of 32 bits, so that a vector
// multiply of halves makes it.
inline constexpr uint64_t kScrambleFactor = 0xB7E15163;

// Each form adds `stripes` stripes to the lanes, the first at place `place`
// of its block, and scrambles them if the last ends the block.
void takeStripesPortably(HashLanes& lanes, const uint8_t* bytes, size_t place, size_t stripes);
#if defined(__SSE2__)
void takeStripesBySse2(HashLanes& lanes, const uint8_t* bytes, size_t place, size_t stripes);
void takeStripesByAvx2(HashLanes& lanes, const uint8_t* bytes, size_t place, size_t stripes);
#endif

}  // namespace telvorin
