#include "store/chunk_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/shift_jis.h"
#include "store/encoding_marks.h"

namespace telvorin {

// A byte is checked where it is a lead's trail that may not follow it, or,
// when it is no trail, where it is vim's mark.
void classifyChunksPortably(const uint8_t* bytes, size_t chunks, LeadRunCarry& carry,
                            ChunkMasks* masks) {
  bool afterLead = carry.odd != 0;
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    ChunkMasks& mask = masks[chunk];
    mask = {};
    for (size_t i = 0; i < kChunkSize; ++i) {
      const uint8_t byte = bytes[chunk * kChunkSize + i];
      const uint64_t bit = uint64_t{1} << i;
      if (byte < 0x20) mask.stops |= bit;
      if (afterLead ? !isShiftJisTrailByte(byte) : byte == kLatin1MarkByte) mask.checks |= bit;
      if (byte >= 0x80) mask.highs |= bit;
      afterLead = !afterLead && isShiftJisLeadByte(byte);
    }
  }
  carry.odd = afterLead ? 1 : 0;
}

#if defined(__SSE2__)

namespace {

// SSE2 compares bytes as signed only: a class is a range moved by an
// addition to one end of the signed range, then one compare. Each is found
// for the chunk's four parts of 16 bytes before the next, which keeps few
// of them in registers at once.
inline __m128i bytesOf(int byte) {
  return _mm_set1_epi8(static_cast<char>(byte));
}

inline uint64_t signsOf(__m128i part) {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(part)));
}

// Bit 7 of each byte of the four parts, as a mask of the chunk.
inline uint64_t signsOf(__m128i at0, __m128i at16, __m128i at32, __m128i at48) {
  return signsOf(at0) | signsOf(at16) << 16 | signsOf(at32) << 32 | signsOf(at48) << 48;
}

// The stops with the highs, which are below 0x20 when signed: a subtraction
// that holds at -0x80 leaves them negative, and no others.
inline __m128i stopsOrHighsIn(__m128i x) {
  return _mm_subs_epi8(x, bytesOf(0x20));
}

// With bit 5 flipped the leads are 0xA1-0xDC; plus 0xA3, 0x44-0x7F.
inline __m128i leadsIn(__m128i x) {
  return _mm_cmpgt_epi8(_mm_add_epi8(_mm_xor_si128(x, bytesOf(0x20)), bytesOf(0xA3)),
                        bytesOf(0x43));
}

// 0x00-0x3F become 0x40-0x7F and 0xFD-0xFF 0x3D-0x3F, the only ones above
// 0x3C: the bytes that cannot follow a lead, but for 0x7F.
inline __m128i belowOrAboveTrailsIn(__m128i x) {
  return _mm_cmpgt_epi8(_mm_add_epi8(x, bytesOf(0x40)), bytesOf(0x3C));
}

// 0x3F, 0x7F, 0xBF and 0xFF, one compare for two bytes rare in a text:
// 0x7F, which cannot follow a lead, and 0xBF, vim's mark.
inline __m128i rareIn(__m128i x) {
  return _mm_cmpeq_epi8(_mm_or_si128(x, bytesOf(0xC0)), bytesOf(0xFF));
}

inline __m128i noTrailsIn(__m128i x) {
  return _mm_cmpeq_epi8(x, bytesOf(kNoTrailByte));
}

inline __m128i marksIn(__m128i x) {
  return _mm_cmpeq_epi8(x, bytesOf(kLatin1MarkByte));
}

inline __m128i partAt(const uint8_t* bytes, size_t at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
}

// The order of the classes is the one that needs the fewest registers. A
// call for each chunk would cost as much as a class.
[[gnu::always_inline]] inline ChunkMasks classifyChunk(const uint8_t* bytes, LeadRunCarry& carry) {
  const __m128i at0 = partAt(bytes, 0);
  const __m128i at16 = partAt(bytes, 16);
  const __m128i at32 = partAt(bytes, 32);
  const __m128i at48 = partAt(bytes, 48);
  const uint64_t highs = signsOf(at0, at16, at32, at48);
  const uint64_t belowOrAbove = signsOf(belowOrAboveTrailsIn(at0), belowOrAboveTrailsIn(at16),
                                        belowOrAboveTrailsIn(at32), belowOrAboveTrailsIn(at48));
  const uint64_t trails =
      trailsOfLeads(carry, signsOf(leadsIn(at0), leadsIn(at16), leadsIn(at32), leadsIn(at48)));
  const uint64_t stopsOrHighs = signsOf(stopsOrHighsIn(at0), stopsOrHighsIn(at16),
                                        stopsOrHighsIn(at32), stopsOrHighsIn(at48));
  ChunkMasks masks{.stops = stopsOrHighs ^ highs, .checks = trails & belowOrAbove, .highs = highs};
  const __m128i rare = _mm_or_si128(_mm_or_si128(rareIn(at0), rareIn(at16)),
                                    _mm_or_si128(rareIn(at32), rareIn(at48)));
  if (_mm_movemask_epi8(rare) != 0) {
    const uint64_t noTrails =
        signsOf(noTrailsIn(at0), noTrailsIn(at16), noTrailsIn(at32), noTrailsIn(at48));
    const uint64_t marks = signsOf(marksIn(at0), marksIn(at16), marksIn(at32), marksIn(at48));
    masks.checks |= (noTrails & trails) | (marks & ~trails);
  }
  return masks;
}

}  // namespace

void classifyChunksBySse2(const uint8_t* bytes, size_t chunks, LeadRunCarry& carry,
                          ChunkMasks* masks) {
  // The carry kept in a register, not in memory that a mask might share.
  LeadRunCarry within = carry;
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    masks[chunk] = classifyChunk(bytes + chunk * kChunkSize, within);
  }
  carry = within;
}

#endif

}  // namespace telvorin
