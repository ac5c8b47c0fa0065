#include "store/chunk_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/shift_jis.h"
#include "store/encoding_marks.h"

namespace telvorin {

ChunkClasses classifyChunkPortably(const uint8_t* bytes) {
  ChunkClasses classes;
  for (size_t i = 0; i < kChunkSize; ++i) {
    const uint8_t byte = bytes[i];
    const uint64_t bit = uint64_t{1} << i;
    if (byte < 0x20) classes.stops |= bit;
    if (isShiftJisLeadByte(byte)) classes.leads |= bit;
    if (!isShiftJisTrailByte(byte)) classes.nonTrails |= bit;
    if (byte >= 0x80) classes.highs |= bit;
    if (byte == kLatin1MarkByte) classes.marks |= bit;
  }
  return classes;
}

#if defined(__SSE2__)

namespace {

// SSE2 compares bytes as signed only: each class is a range moved by an
// addition to one end of the signed range, then one compare. The masks of
// 16 bytes are placed at `shift` in each 64-bit word.
inline __m128i bytesOf(int byte) {
  return _mm_set1_epi8(static_cast<char>(byte));
}

inline uint64_t maskOf(__m128i matches, int shift) {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches))) << shift;
}

inline void classifySixteen(ChunkClasses& classes, const uint8_t* bytes, int shift) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // 0x00-0x1F become 0x60-0x7F, the only ones above 0x5F.
  classes.stops |= maskOf(_mm_cmpgt_epi8(_mm_add_epi8(x, bytesOf(0x60)), bytesOf(0x5F)), shift);
  // With bit 5 flipped the leads are 0xA1-0xDC; plus 0xA3, 0x44-0x7F: above
  // 0x43, so that the constant is the compare's second operand and needs no
  // copy.
  const __m128i shifted = _mm_add_epi8(_mm_xor_si128(x, bytesOf(0x20)), bytesOf(0xA3));
  classes.leads |= maskOf(_mm_cmpgt_epi8(shifted, bytesOf(0x43)), shift);
  // 0x00-0x3F become 0x40-0x7F and 0xFD-0xFF 0x3D-0x3F, the only ones above 0x3C.
  const __m128i outside = _mm_cmpgt_epi8(_mm_add_epi8(x, bytesOf(0x40)), bytesOf(0x3C));
  classes.nonTrails |=
      maskOf(_mm_or_si128(outside, _mm_cmpeq_epi8(x, bytesOf(kNoTrailByte))), shift);
  classes.highs |= maskOf(x, shift);
  classes.marks |= maskOf(_mm_cmpeq_epi8(x, bytesOf(kLatin1MarkByte)), shift);
}

}  // namespace

ChunkClasses classifyChunkBySse2(const uint8_t* bytes) {
  ChunkClasses classes;
  classifySixteen(classes, bytes, 0);
  classifySixteen(classes, bytes + 16, 16);
  classifySixteen(classes, bytes + 32, 32);
  classifySixteen(classes, bytes + 48, 48);
  return classes;
}

#endif

}  // namespace telvorin
