// A 64-bit hash of a stream of bytes, taken a stripe of 64 bytes at a time as
// they come, in pieces of any size: the same bytes give the same hash however
// they are cut. It tells a file's bytes from another version of them; it is
// kept in memory for one run only, and is no defence against a chosen
// collision.
//
// Each 8-byte word of a stripe goes to a lane of its own, and a lane only
// adds: the product of the two halves of its word, once mixed with a key of
// the word's place, and the word of the lane beside it. No lane waits on a
// multiply, so the vector forms take four lanes (AVX2) or two (SSE2) with
// each instruction. The forms give the same lanes, and so the same hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace telvorin {

inline constexpr size_t kHashLanes = 8;
inline constexpr size_t kHashStripeBytes = kHashLanes * sizeof(uint64_t);

using HashLanes = std::array<uint64_t, kHashLanes>;

struct ByteHash {
  HashLanes lanes = {};                 // they only add, so zeros start them as well as any
  uint64_t stripes = 0;                 // taken into the lanes
  uint8_t tail[kHashStripeBytes] = {};  // the bytes of a stripe not yet whole
  unsigned tailBytes = 0;
};

enum class HashForm { portable, sse2, avx2 };

// Whether this build, on this machine, has the form.
bool hasHashForm(HashForm form);
// The fastest form the machine has, decided once, at the first ask.
HashForm fastestHashForm();

void hashBytesBy(HashForm form, ByteHash& hash, const uint8_t* bytes, size_t size);
inline void hashBytes(ByteHash& hash, const uint8_t* bytes, size_t size) {
  hashBytesBy(fastestHashForm(), hash, bytes, size);
}
// The hash of every byte given so far.
uint64_t finishHash(const ByteHash& hash);

}  // namespace telvorin
