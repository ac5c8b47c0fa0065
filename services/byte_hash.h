// A 64-bit hash of a stream of bytes, taken 128 bytes at a time as they
// come, in pieces of any size: the same bytes give the same hash however they
// are cut. It tells a file's bytes from another version of them; it is kept in
// memory for one run only, and is no defence against a chosen collision.
//
// Each 32 bytes of a turn go to a lane of their own, and the four lanes are
// folded into one at the end: their multiplies do not wait for each other,
// so the hash keeps up with the reads it checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace telvorin {

inline constexpr size_t kHashLanes = 4;
inline constexpr size_t kHashLaneBytes = 32;

struct HashLane {
  uint64_t first = 0;
  uint64_t second = 0;
};

struct ByteHash {
  // Not zero, and apart, or zero words at the start would wipe the words
  // beside them, and lanes of the same bytes would agree.
  std::array<HashLane, kHashLanes> lanes = {{{0x243F6A8885A308D3, 0x13198A2E03707344},
                                             {0xA4093822299F31D0, 0x082EFA98EC4E6C89},
                                             {0x452821E638D01377, 0xBE5466CF34E90C6C},
                                             {0xC0AC29B7C97C50DD, 0x3F84D5B5B5470917}}};
  uint8_t tail[kHashLanes * kHashLaneBytes] = {};  // the bytes of a turn not yet whole
  unsigned tailBytes = 0;
  uint64_t length = 0;
};

void hashBytes(ByteHash& hash, const uint8_t* bytes, size_t size);
// The hash of every byte given so far.
uint64_t finishHash(const ByteHash& hash);

}  // namespace telvorin
