#include "store/block_format.h"

#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/text.h"

namespace telvorin {

namespace {

constexpr int kNoPrefix = INT16_MIN - 1;
// The bits of an entry's mark and words in a mask, from bit 0.
constexpr uint64_t kEntryHeaderBits = (uint64_t{1} << kEntryHeaderSize) - 1;

// The walk's own zeroBytesOf, kept inline in its loop.
#if defined(__SSE2__)
inline uint64_t zeroBytesAt(const uint8_t* at) {
  const __m128i zero = _mm_setzero_si128();
  // Unrolled by hand: the walk's loop at -O2 would keep a counter.
  const auto zerosOf16 = [&](size_t i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    const auto found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    return static_cast<uint64_t>(found) << (16 * i);
  };
  return zerosOf16(0) | zerosOf16(1) | zerosOf16(2) | zerosOf16(3);
}
#else
inline uint64_t zeroBytesAt(const uint8_t* at) {
  return zeroBytesPortably(at);
}
#endif

// Bit i of the result stands for byte i of the count bytes from at, where
// count is short of a whole piece of the walk (a span that is no block).
uint64_t zeroBytesOfPart(const uint8_t* at, size_t count) {
  uint64_t zeros = 0;
  for (size_t i = 0; i < count; ++i) zeros |= static_cast<uint64_t>(at[i] == kEntryMark) << i;
  return zeros;
}

uint64_t zeroBytesOfPiece(const uint8_t* at, size_t count) {
  return count >= kWalkPieceSize ? zeroBytesAt(at) : zeroBytesOfPart(at, count);
}

}  // namespace

void encodeEntry(char* out, EntryWords words, std::string_view text) {
  auto* const entry = reinterpret_cast<uint8_t*>(out);
  entry[0] = kEntryMark;
  writeWord(entry + kPrefixWordOffset, static_cast<uint16_t>(words.prefix));
  writeWord(entry + kSuffixWordOffset, words.suffixWord);
  copyBytes(out + kEntryHeaderSize, text.data(), text.size());
}

uint64_t zeroBytesPortably(const uint8_t* at) {
  constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7F;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  // Moves the high bit of byte j to bit 56 + j.
  constexpr uint64_t kGatherHighBits = 0x0002040810204081;
  uint64_t zeros = 0;
  for (size_t word = 0; word < kWalkPieceSize / 8; ++word) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < 8; ++i) bytes |= static_cast<uint64_t>(at[word * 8 + i]) << (8 * i);
    // A byte's high bit stays clear here only where the byte is 0x00.
    const uint64_t nonZero = ((bytes & kLowBits) + kLowBits) | bytes;
    zeros |= ((~nonZero & kHighBits) * kGatherHighBits >> 56) << (8 * word);
  }
  return zeros;
}

uint64_t zeroBytesOf(const uint8_t* at) {
  return zeroBytesAt(at);
}

namespace {

// The walk of a block as it goes: the runs get their ends, and the walk
// whether they ascend, once every mark is noted.
struct Walker {
  const uint8_t* start;
  BlockWalk& walk;
  size_t count = 0;
  size_t runCount = 0;
  int runPrefix = kNoPrefix;
};

inline void noteMark(Walker& walker, size_t mark) {
  const int16_t prefix = prefixWordAt(walker.start + mark);
  if (prefix != walker.runPrefix) [[unlikely]] {
    walker.walk.runs[walker.runCount++] = {static_cast<uint16_t>(walker.count), 0, prefix};
    walker.runPrefix = prefix;
  }
  walker.walk.marks[walker.count++] = static_cast<uint16_t>(mark);
}

// Notes the marks among the 0x00 bytes of the piece at piece, each one at
// or after the end of the last entry's words (from); stops at a mark after
// lastWhole, the last one whose entry's words lie whole before the block
// end, and gives it, or 0 when there is none.
inline unsigned notePieceMarks(Walker& walker, uint64_t zeros, unsigned piece, unsigned& from,
                               unsigned lastWhole) {
  if (from > piece) zeros &= ~uint64_t{0} << (from - piece);
  while (zeros != 0) {
    const auto bit = static_cast<unsigned>(std::countr_zero(zeros));
    const unsigned mark = piece + bit;
    if (mark > lastWhole) return mark;
    noteMark(walker, mark);
    // The mark and the bytes of its words go; what the rotation takes from
    // below the mark was gone before.
    zeros &= std::rotl(~kEntryHeaderBits, static_cast<int>(bit));
    from = mark + kEntryHeaderSize;
  }
  return 0;
}

// Notes every mark whose entry's words lie whole before the block end, in
// one pass over the block's 0x00 bytes, a piece at a time. Gives the first
// mark that the block end cuts into, or the block end. The pieces whose
// marks all have whole words ask nothing of the block end.
unsigned noteWholeEntries(Walker& walker, unsigned size) {
  constexpr unsigned kNoEnd = UINT_MAX;
  unsigned from = 0;
  unsigned piece = 0;
  // The pieces that end at least the words of an entry before the block end.
  const unsigned freePiecesEnd =
      size >= kWalkPieceSize + kEntryHeaderSize ? size - kWalkPieceSize - kEntryHeaderSize + 1 : 0;
  for (; piece < freePiecesEnd; piece += kWalkPieceSize) {
    notePieceMarks(walker, zeroBytesAt(walker.start + piece), piece, from, kNoEnd);
  }
  if (size <= kEntryHeaderSize) {
    const uint64_t zeros = zeroBytesOfPart(walker.start, size);
    return zeros == 0 ? size : static_cast<unsigned>(std::countr_zero(zeros));
  }
  for (; piece < size; piece += kWalkPieceSize) {
    const uint64_t zeros = zeroBytesOfPiece(walker.start + piece, size - piece);
    const unsigned cut = notePieceMarks(walker, zeros, piece, from, size - kEntryHeaderSize - 1);
    if (cut != 0) return cut;
  }
  return size;
}

void endRuns(Walker& walker) {
  BlockWalk& walk = walker.walk;
  walk.entryCount = walker.count;
  walk.runCount = walker.runCount;
  walk.runsAscend = true;
  for (size_t r = 0; r < walker.runCount; ++r) {
    walk.runs[r].end =
        static_cast<uint16_t>(r + 1 < walker.runCount ? walk.runs[r + 1].first : walker.count);
    if (r > 0 && walk.runs[r].prefix <= walk.runs[r - 1].prefix) walk.runsAscend = false;
  }
}

}  // namespace

void walkEntries(std::span<const uint8_t> block, BlockWalk& walk) {
  const auto size = static_cast<unsigned>(block.size());
  Walker walker{.start = block.data(), .walk = walk};
  unsigned mark = noteWholeEntries(walker, size);
  // A mark whose words the block end cuts off: with its prefix word whole,
  // it begins an entry whose text runs to the block end.
  if (size - mark >= kSuffixWordOffset) {
    noteMark(walker, mark);
    mark = size;
  }
  walk.marks[walker.count] = static_cast<uint16_t>(mark);
  endRuns(walker);
}

}  // namespace telvorin
