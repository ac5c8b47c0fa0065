// The lines of a user's text file found from the classes of its buffer's
// bytes (store/chunk_classes.h), with what each line's checks would
// otherwise look for byte by byte: where its first high byte is, and
// whether it may hold a cut character or vim's latin1 mark at all. The
// buffer is classified once per fill, so each byte is looked at once, and
// its lines are found many at a time; a line the buffer does not hold
// whole, or with a NUL or the end mark, is left to readLineInPlace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/files.h"

namespace telvorin {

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
  size_t lineCount = 0;
  size_t nextLine = 0;
  bool atLeftLine = false;  // the line after the last found is left to readLineInPlace
};

// Finds the lines that follow; false when the next must be read by
// readLineInPlace, after handBackPlace.
bool findLines(LineScanner& scanner, int number);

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
void handBackPlace(LineScanner& scanner, int number);

}  // namespace telvorin
