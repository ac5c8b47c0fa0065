// The classes of bytes that the reading of a user's text file asks about,
// 64 bytes at a time, as bit masks (bit i for the chunk's byte i): one pass
// over a buffer answers them for all its lines, and each line then asks its
// masks instead of its bytes. The SSE2 form is the one the program runs on
// x86-64; the portable form says what each class is, byte by byte, and the
// tests and fuzz targets hold the two to the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvorin {

inline constexpr size_t kChunkSize = 64;

struct ChunkClasses {
  uint64_t stops = 0;      // below 0x20: CR, LF, NUL and the end mark among them
  uint64_t leads = 0;      // Shift-JIS lead bytes (isShiftJisLeadByte)
  uint64_t nonTrails = 0;  // bytes that cannot follow a lead (not isShiftJisTrailByte)
  uint64_t highs = 0;      // 0x80 and above
  uint64_t marks = 0;      // 0xBF, the byte of vim's latin1 mark
};

// Each takes kChunkSize bytes.
ChunkClasses classifyChunkPortably(const uint8_t* bytes);
#if defined(__SSE2__)
inline constexpr bool kHasSse2 = true;
ChunkClasses classifyChunkBySse2(const uint8_t* bytes);
#else
inline constexpr bool kHasSse2 = false;
#endif
// The fastest of them the machine has.
inline ChunkClasses classifyChunk(const uint8_t* bytes) {
#if defined(__SSE2__)
  return classifyChunkBySse2(bytes);
#else
  return classifyChunkPortably(bytes);
#endif
}

}  // namespace telvorin
