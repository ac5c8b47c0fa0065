// What the lines of a user's text file ask of its bytes, 64 at a time, as
// bit masks (bit i for the chunk's byte i): one pass over a buffer answers
// them for all its lines, and each line then asks its masks instead of its
// bytes. The SSE2 form is the one the program runs on x86-64; the portable
// form says what each mask is, byte by byte, and the tests and fuzz targets
// hold the two to the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/lead_runs.h"
#include "store/line_scanner.h"

namespace telvorin {

inline constexpr size_t kChunkSize = 64;

// The masks of `chunks` chunks of kChunkSize bytes one after the other, a
// lead at the end of one pairing with the first byte of the next: the carry
// goes in from the chunk before the first and comes out from the last.
void classifyChunksPortably(const uint8_t* bytes, size_t chunks, LeadRunCarry& carry,
                            ChunkMasks* masks);
#if defined(__SSE2__)
inline constexpr bool kHasSse2 = true;
void classifyChunksBySse2(const uint8_t* bytes, size_t chunks, LeadRunCarry& carry,
                          ChunkMasks* masks);
#else
inline constexpr bool kHasSse2 = false;
#endif
// The fastest of them the machine has.
inline void classifyChunks(const uint8_t* bytes, size_t chunks, LeadRunCarry& carry,
                           ChunkMasks* masks) {
#if defined(__SSE2__)
  classifyChunksBySse2(bytes, chunks, carry, masks);
#else
  classifyChunksPortably(bytes, chunks, carry, masks);
#endif
}

}  // namespace telvorin
