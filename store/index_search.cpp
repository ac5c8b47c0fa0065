#include "store/index_search.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "services/files.h"

namespace telvorin {

namespace {

// "-32768,-32768" CR LF: no line the program writes is longer.
constexpr int32_t kLongestLine = 15;
// A probe reads from the byte before its offset: the rest of the line it
// falls in, then a whole line.
constexpr int32_t kProbeBytes = 2 * kLongestLine + 1;
// Bounds this close are read in one piece, and halved on in memory: the
// index of the national data (800 blocks) takes one read.
constexpr int32_t kPieceBytes = 8192;

struct FileLine {
  int32_t start = 0;  // the offset of its first byte
  int32_t end = 0;    // the offset after its LF
  int32_t block = 0;
  int32_t firstPrefix = 0;
};

// The bytes of the file last read, from an offset on.
struct Piece {
  ByteBuffer buffer;
  int32_t offset = 0;
  int32_t size = 0;
};

struct IndexFile {
  int32_t size = 0;
  Piece piece;
};

void readPiece(IndexFile& file, int32_t offset, int32_t size) {
  file.piece.offset = offset;
  file.piece.size = std::min(size, file.size - offset);
  readRecordRun(kTextFileNumber, offset + 1, file.piece.size, file.piece.buffer);
}

// A decimal number of 16 bits, as the start reads the index: an optional
// minus, digits.
bool readNumber(const char* begin, const char* end, int32_t& value) {
  int16_t number = 0;
  const auto [stop, error] = std::from_chars(begin, end, number);
  value = number;
  return begin != end && error == std::errc() && stop == end;
}

bool isLineByte(char byte) {
  return (byte >= '0' && byte <= '9') || byte == '-' || byte == ',';
}

// The line that begins at the piece's byte at: two numbers, a comma
// between, then CR LF.
bool parseLineAt(const Piece& piece, int32_t at, FileLine& line) {
  const char* const bytes = reinterpret_cast<const char*>(piece.buffer.bytes.get());
  const int32_t limit = std::min(piece.size, at + kLongestLine);
  int32_t cr = at;
  while (cr < limit && isLineByte(bytes[cr])) ++cr;
  if (cr + 1 >= limit || bytes[cr] != '\r' || bytes[cr + 1] != '\n') return false;
  const char* const comma = std::find(bytes + at, bytes + cr, ',');
  line.start = piece.offset + at;
  line.end = piece.offset + cr + 2;
  return comma != bytes + cr && readNumber(bytes + at, comma, line.block) &&
         readNumber(comma + 1, bytes + cr, line.firstPrefix);
}

// Whether the piece holds size bytes from the offset on, or all to the
// file's end.
bool holds(const IndexFile& file, int32_t offset, int32_t size) {
  const int32_t held = file.piece.offset + file.piece.size;
  return offset >= file.piece.offset && (offset + size <= held || held == file.size);
}

// The first line that begins at or after the offset; one that starts at
// the file's end where there is none, and none where the bytes are no line.
std::optional<FileLine> lineFrom(IndexFile& file, int32_t offset) {
  const int32_t from = std::max(offset - 1, 0);
  if (!holds(file, from, kProbeBytes)) readPiece(file, from, kProbeBytes);
  int32_t at = from - file.piece.offset;
  if (offset > 0) {
    const uint8_t* const bytes = file.piece.buffer.bytes.get() + at;
    const int32_t size = std::min(kProbeBytes, file.piece.size - at);
    const void* lineFeed = std::memchr(bytes, '\n', size);
    if (lineFeed == nullptr) return std::nullopt;
    at += static_cast<int32_t>(static_cast<const uint8_t*>(lineFeed) - bytes) + 1;
  }
  FileLine line;
  if (file.piece.offset + at == file.size) return FileLine{file.size, file.size, 0, 0};
  if (!parseLineAt(file.piece, at, line)) return std::nullopt;
  return line;
}

// The start of a line whose first prefix is below the lowest, or 0, with
// the last such line a few lines after it. Halved by reads at offsets down
// to a piece, then within the piece.
std::optional<int32_t> bisect(IndexFile& file, int lowest) {
  int32_t low = 0;
  int32_t high = file.size;
  while (high - low > 2 * kLongestLine) {
    const int32_t from = std::max(low - 1, 0);
    if (high - low <= kPieceBytes && !holds(file, from, high - from + kProbeBytes))
      readPiece(file, from, kPieceBytes + 2 * kProbeBytes);
    const int32_t middle = low + (high - low) / 2;
    const std::optional<FileLine> line = lineFrom(file, middle);
    if (!line) return std::nullopt;
    if (line->start < high && line->firstPrefix < lowest) {
      low = line->start;
    } else {
      high = middle;
    }
  }
  return low;
}

// The line at the offset, read on from the piece where it holds it whole.
std::optional<FileLine> lineAt(IndexFile& file, int32_t offset) {
  if (!holds(file, offset, kLongestLine)) readPiece(file, offset, kPieceBytes);
  FileLine line;
  if (!parseLineAt(file.piece, offset - file.piece.offset, line)) return std::nullopt;
  return line;
}

// Whether the file ends with the line of the last block.
bool endsWithBlock(IndexFile& file, int32_t block) {
  const int32_t from = std::max(file.size - kLongestLine - 1, 0);
  if (!holds(file, from, file.size - from)) readPiece(file, from, file.size - from);
  const uint8_t* const bytes = file.piece.buffer.bytes.get();
  const int32_t first = from - file.piece.offset;
  int32_t start = file.piece.size - 2;
  while (start > first && bytes[start - 1] != '\n') --start;
  FileLine line;
  return (start > first || from == 0) && parseLineAt(file.piece, start, line) &&
         line.end == file.size && line.block == block;
}

// From the first line on while the next line's first prefix is at most the
// highest, each line checked against the one before it.
std::optional<BlockRange> walkLines(IndexFile& file, BlockStore& store, FileLine line,
                                    PrefixRange prefixes) {
  BlockRange range{line.block, line.block};
  for (;;) {
    if (line.block < 1 || line.block > store.blockCount) return std::nullopt;
    store.index[line.block] = static_cast<int16_t>(line.firstPrefix);
    if (line.end == file.size) {
      if (line.block != store.blockCount) return std::nullopt;
      return range;
    }
    const std::optional<FileLine> next = lineAt(file, line.end);
    if (!next || next->block != line.block + 1 || next->firstPrefix < line.firstPrefix)
      return std::nullopt;
    if (next->firstPrefix < prefixes.lowest) {
      range = {next->block, next->block};
    } else if (next->firstPrefix <= prefixes.highest) {
      range.last = next->block;
    } else {
      if (!endsWithBlock(file, store.blockCount)) return std::nullopt;
      return range;
    }
    line = *next;
  }
}

}  // namespace

std::optional<BlockRange> searchIndexFile(BlockStore& store, PrefixRange prefixes) {
  IndexFile file{fileLength(kTextFileNumber), {}};
  if (store.blockCount <= 0 || file.size <= 0) return std::nullopt;
  const std::optional<int32_t> found = bisect(file, prefixes.lowest);
  if (!found) return std::nullopt;
  // From the line before, so that the step to the hit is checked too.
  const std::optional<FileLine> first = lineFrom(file, std::max(*found - kLongestLine, 0));
  if (!first || first->start > *found || (first->start == 0 && first->block != 1))
    return std::nullopt;
  return walkLines(file, store, *first, prefixes);
}

}  // namespace telvorin
