// The lines of a user's text file found from the classes of its buffer's
// bytes (store/chunk_classes.h), with what each line's checks would
// otherwise look for byte by byte: where its first high byte is, and
// whether it may hold a cut character or vim's latin1 mark at all. The
// buffer is classified once per fill, so each byte is looked at once, and
// its lines are found many at a time; a line the buffer does not hold
// whole, or with a NUL or the end mark, is left to readLineInPlace.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/files.h"

namespace telvorin {

inline constexpr size_t kLinesFoundAtOnce = 256;

// What a line's masks say; for a line found otherwise, nothing is known.
struct LineFacts {
  size_t highFrom = 0;  // no byte before it is 0x80 or above
  // A character cut in two, or a 0xBF that is no trail (a candidate for
  // vim's mark), may be in the line's text; false only where neither is.
  bool needsCheck = true;
};

// A line found, by its place in the buffer.
struct ScannedLine {
  uint32_t start = 0;
  uint32_t length = 0;  // without the line end
  uint32_t taken = 0;   // with it
  LineFacts facts;
};

// What a line asks of a chunk of its buffer, side by side.
struct ChunkMasks {
  uint64_t stops = 0;   // below 0x20, and every byte past the buffer's end
  uint64_t checks = 0;  // a lead's trail that may not follow it, or a 0xBF alone
  uint64_t highs = 0;   // 0x80 and above
};

// The masks of one fill of the buffer, a word per chunk and one more, and
// the lines found next, reused fill after fill. While current, the scanner
// holds the file's place in the buffer (in.position), and gives it back to
// the file before anything else reads it (handBackPlace).
struct LineScanner {
  BufferedInput in;
  bool current = false;
  size_t taken = 0;  // bytes taken since the file's place was given back
  uint64_t classifiedFill = 0;
  std::vector<ChunkMasks> masks;
  std::vector<ScannedLine> lines;  // room kept; the first lineCount found
  // How many lines findLines finds at once, at most: one where the lines
  // mostly go by findShortLineAt, which leaves those found to be taken.
  size_t linesAtOnce = kLinesFoundAtOnce;
  size_t lineCount = 0;
  size_t nextLine = 0;
  bool atLeftLine = false;  // the line after the last found is left to readLineInPlace
};

// Finds the lines that follow; false when the next must be read by
// readLineInPlace, after handBackPlace.
bool findLines(LineScanner& scanner, int number);
// The scanner current, its buffer classified, for findShortLineAt; false
// when the next line must be read by readLineInPlace, after handBackPlace.
bool readyScanner(LineScanner& scanner, int number);

// The 64 bits of a mask from bit `at` on, the word after given. The next
// word goes up by 64 - shift in two steps, so that a shift of 0 needs no
// case of its own: it moves the next word out whole.
inline uint64_t bitsFrom(uint64_t word, uint64_t next, size_t at) {
  const unsigned shift = at % 64;
  return word >> shift | (next << 1) << (63 - shift);
}

// What a line's end takes: 1 or 2 bytes for a CR, CR LF or LF at `end`,
// whose next byte the buffer holds where it is a CR (it tells whether an LF
// belongs to it); 0 for any other byte there, or a line the buffer does
// not hold whole.
inline size_t lineEndBytes(const uint8_t* bytes, size_t end, size_t count) {
  constexpr uint8_t kCarriageReturn = 0x0D;
  constexpr uint8_t kLineFeed = 0x0A;
  // Mostly CR LF, both in the buffer, at once.
  if (end + 1 < count && (bytes[end] | bytes[end + 1] << 8) == (kCarriageReturn | kLineFeed << 8)) {
    return 2;
  }
  if (end >= count) return 0;
  if (bytes[end] == kCarriageReturn) return end + 1 == count ? 0 : 1;
  return bytes[end] == kLineFeed ? 1 : 0;
}

// The facts of a line shorter than a chunk, from the two mask words it
// lies in: where its first high byte is, and whether a cut character or
// vim's mark may be in it (the chunks of most lines have no such byte).
inline size_t highFromOfShortLine(const ChunkMasks& here, const ChunkMasks& next, size_t start,
                                  size_t length) {
  return std::min<size_t>(std::countr_zero(bitsFrom(here.highs, next.highs, start)), length);
}
inline bool mayHoldCutInShortLine(const ChunkMasks& here, const ChunkMasks& next, size_t start,
                                  size_t length) {
  if ((here.checks | next.checks) == 0) return false;
  return (bitsFrom(here.checks, next.checks, start) & ((uint64_t{2} << length) - 1)) != 0;
}

// The line at `start` of the buffer when it is shorter than a chunk and
// ends at a CR, CR LF or LF with nothing else below 0x20, as findLines
// would find it, from the masks of the two words it lies in and nothing
// kept between lines: the common line, found at once while no line found
// by findLines waits. False for any other line, left to findLines.
// Its length without the line end, and the bytes it takes with it.
struct ShortLineEnd {
  size_t length = 0;
  size_t taken = 0;
};
// The buffer and its masks as a loop over its lines holds them, apart
// from the scanner, so that no store of the loop makes them be read again.
struct ScannedBuffer {
  const uint8_t* bytes = nullptr;
  const ChunkMasks* masks = nullptr;
  size_t count = 0;
};
inline ScannedBuffer scannedBufferOf(const LineScanner& scanner) {
  return {scanner.in.bytes, scanner.masks.data(), scanner.in.count};
}
// Every byte past the buffer's end is a stop, so a start at the end finds
// an end there, which the buffer does not hold; the masks have a word more.
// An empty buffer has no masks: the caller asks of one that is not.
inline bool findShortLineEndAt(ScannedBuffer buffer, size_t start, ShortLineEnd& line) {
  const uint64_t stops =
      bitsFrom(buffer.masks[start / 64].stops, buffer.masks[start / 64 + 1].stops, start);
  if (stops == 0) return false;
  line.length = static_cast<size_t>(std::countr_zero(stops));
  const size_t endBytes = lineEndBytes(buffer.bytes, start + line.length, buffer.count);
  line.taken = line.length + endBytes;
  return endBytes != 0;
}
// The same line with its facts.
inline bool findShortLineAt(const LineScanner& scanner, size_t start, ScannedLine& line) {
  ShortLineEnd found;
  if (start >= scanner.in.count || !findShortLineEndAt(scannedBufferOf(scanner), start, found)) {
    return false;
  }
  const ChunkMasks& here = scanner.masks[start / 64];
  const ChunkMasks& next = scanner.masks[start / 64 + 1];
  line = {.start = static_cast<uint32_t>(start),
          .length = static_cast<uint32_t>(found.length),
          .taken = static_cast<uint32_t>(found.taken),
          .facts = {.highFrom = highFromOfShortLine(here, next, start, found.length),
                    .needsCheck = mayHoldCutInShortLine(here, next, start, found.length)}};
  return true;
}

// The next line of the `input` file (its bytes, without the line end),
// when the buffer holds it whole up to a CR, CR LF or LF: the bytes it
// takes with its line end, for takeScannedLine; 0 when it must be read by
// readLineInPlace, after handBackPlace. Nothing is taken.
inline size_t scanLine(LineScanner& scanner, int number, std::string_view& line, LineFacts& facts) {
  if (scanner.nextLine == scanner.lineCount && !findLines(scanner, number)) return 0;
  const ScannedLine& found = scanner.lines[scanner.nextLine];
  line = {reinterpret_cast<const char*>(scanner.in.bytes) + found.start, found.length};
  facts = found.facts;
  return found.taken;
}
// Takes the next lines found, count of them of these bytes in all.
inline void takeScannedLines(LineScanner& scanner, size_t count, size_t taken) {
  scanner.nextLine += count;
  scanner.in.position += taken;
  scanner.taken += taken;
}
inline void takeScannedLine(LineScanner& scanner, size_t taken) {
  takeScannedLines(scanner, 1, taken);
}
// Takes the bytes of lines found by findShortLineAt.
inline void takeLinesFoundAt(LineScanner& scanner, size_t taken) {
  takeScannedLines(scanner, 0, taken);
}
void handBackPlace(LineScanner& scanner, int number);

}  // namespace telvorin
