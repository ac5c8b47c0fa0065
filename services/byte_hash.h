// A 64-bit hash of a stream of bytes, taken eight bytes at a time as they
// come, in pieces of any size: the same bytes give the same hash however they
// are cut. It tells a file's bytes from another version of them; it is kept
// in memory for one run only, and is no defence against a chosen collision.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvorin {

struct ByteHash {
  uint64_t state = 0;
  uint64_t tail = 0;       // the bytes of a word not yet whole, the first lowest
  unsigned tailBytes = 0;  // 0 to 7
  uint64_t length = 0;
};

void hashBytes(ByteHash& hash, const uint8_t* bytes, size_t size);
// The hash of every byte given so far.
uint64_t finishHash(const ByteHash& hash);

}  // namespace telvorin
