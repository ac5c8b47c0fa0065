// The lines of a user's text file found from the classes of its buffer's
// bytes (store/chunk_classes.h), with what each line's checks would
// otherwise look for byte by byte: where its first high byte is, and
// whether it may hold a cut character or vim's latin1 mark at all. The
// buffer is classified once per fill, so each byte is looked at once; a
// line the buffer does not hold whole, or with a NUL or the end mark, is
// left to readLineInPlace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace telvorin {

// What a line's masks say; for a line found otherwise, nothing is known.
struct LineFacts {
  size_t highFrom = 0;  // no byte before it is 0x80 or above
  // A character cut in two, or a 0xBF that is no trail (a candidate for
  // vim's mark), may be in the line's text; false only where neither is.
  bool needsCheck = true;
};

// The masks of one fill of the buffer, a word per chunk, reused fill after
// fill.
struct LineScanner {
  uint64_t fill = 0;
  std::vector<uint64_t> stops;  // with a bit for every byte past the buffer's end
  std::vector<uint64_t> checks;
  std::vector<uint64_t> highs;
};

// The next line of the `input` file (its bytes, without the line end),
// when the buffer holds it whole up to a CR, CR LF or LF: the bytes it
// takes with its line end, for skipBufferedInput; 0 when it must be read by
// readLineInPlace. Nothing is taken.
size_t scanLine(LineScanner& scanner, int number, std::string_view& line, LineFacts& facts);

}  // namespace telvorin
