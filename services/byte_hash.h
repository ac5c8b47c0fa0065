// A 64-bit hash of a stream of bytes, taken 32 bytes at a time as they come,
// in pieces of any size: the same bytes give the same hash however they are
// cut. It tells a file's bytes from another version of them; it is kept in
// memory for one run only, and is no defence against a chosen collision.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvorin {

struct ByteHash {
  // Not zero, or zero words at the start would wipe the words beside them.
  uint64_t first = 0x243F6A8885A308D3;
  uint64_t second = 0x13198A2E03707344;
  uint8_t tail[32] = {};   // the bytes of a turn not yet whole
  unsigned tailBytes = 0;  // 0 to 31
  uint64_t length = 0;
};

void hashBytes(ByteHash& hash, const uint8_t* bytes, size_t size);
// The hash of every byte given so far.
uint64_t finishHash(const ByteHash& hash);

}  // namespace telvorin
