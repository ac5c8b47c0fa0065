#include "store/line_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "services/files.h"
#include "services/text.h"
#include "store/chunk_classes.h"
#include "store/lead_runs.h"

namespace telvorin {

namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

// From the start of the buffer: a line begins after a line end, or where
// an earlier fill ended, and its code field holds no lead byte, so that
// the runs of its text begin after the comma whatever came before. The
// last chunk, which the buffer may not fill, from a copy, its bytes past
// the end as stops; after it, one of stops only.
void classifyBuffer(LineScanner& scanner) {
  const BufferedInput& in = scanner.in;
  const size_t whole = in.count / kChunkSize;
  const size_t rest = in.count % kChunkSize;
  scanner.masks.resize(whole + 2);
  ChunkMasks* const masks = scanner.masks.data();
  LeadRunCarry carry;
  classifyChunks(in.bytes, whole, carry, masks);
  constexpr ChunkMasks kPastTheEnd{.stops = ~uint64_t{0}};
  masks[whole] = kPastTheEnd;
  masks[whole + 1] = kPastTheEnd;
  if (rest != 0) {
    uint8_t last[kChunkSize] = {};
    std::memcpy(last, in.bytes + whole * kChunkSize, rest);
    classifyChunks(last, 1, carry, &masks[whole]);
    masks[whole].stops |= ~uint64_t{0} << rest;
  }
  scanner.classifiedFill = in.fill;
}

// A byte below 0x20 that a line holds as any other (a TAB).
bool isPlainStop(uint8_t byte) {
  return byte != kCarriageReturn && byte != kLineFeed && byte != 0x00 && byte != 0x1A;
}

// The first stop at or after `from`: there is one past the buffer's end.
size_t nextStop(const ChunkMasks* masks, size_t from) {
  size_t word = from / 64;
  uint64_t bits = masks[word].stops & (~uint64_t{0} << (from % 64));
  while (bits == 0) bits = masks[++word].stops;
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

// The lowest check or high bit of first to last; last when none is below it.
size_t firstSetBitUpTo(const ChunkMasks* masks, uint64_t ChunkMasks::*mask, size_t first,
                       size_t last) {
  size_t word = first / 64;
  uint64_t bits = masks[word].*mask & (~uint64_t{0} << (first % 64));
  while (bits == 0) {
    if (word == last / 64) return last;
    bits = masks[++word].*mask;
  }
  return std::min(last, word * 64 + static_cast<size_t>(std::countr_zero(bits)));
}

// The facts of a line of 64 bytes or more, word by word.
void findLongLineFacts(const ChunkMasks* masks, size_t start, size_t end, LineFacts& facts) {
  facts.highFrom = firstSetBitUpTo(masks, &ChunkMasks::highs, start, end) - start;
  facts.needsCheck = firstSetBitUpTo(masks, &ChunkMasks::checks, start, end + 1) <= end;
}

// The line at `start`, 0 taken when it is left to readLineInPlace. Most
// lines are shorter than a word of the masks: one look at the bits from the
// line's start answers for them. The line end is looked at too: a lead cut
// from its trail shows there.
ScannedLine findLine(const ChunkMasks* masks, const uint8_t* bytes, size_t count, size_t start) {
  const ChunkMasks& here = masks[start / 64];
  const ChunkMasks& next = masks[start / 64 + 1];
  const uint64_t stops = bitsFrom(here.stops, next.stops, start);
  size_t end = stops != 0 ? start + std::countr_zero(stops) : nextStop(masks, start);
  while (end < count && isPlainStop(bytes[end])) end = nextStop(masks, end + 1);
  if (end >= count || end - start > static_cast<size_t>(kMaxTextLength)) return {};
  const size_t endBytes = lineEndBytes(bytes, end, count);
  if (endBytes == 0) return {};
  ScannedLine line{.start = static_cast<uint32_t>(start),
                   .length = static_cast<uint32_t>(end - start),
                   .taken = static_cast<uint32_t>(end - start + endBytes),
                   .facts = {}};
  if (line.length >= 64) {
    findLongLineFacts(masks, start, end, line.facts);
    return line;
  }
  line.facts.highFrom = highFromOfShortLine(here, next, start, line.length);
  line.facts.needsCheck = mayHoldCutInShortLine(here, next, start, line.length);
  return line;
}

void findLinesFrom(LineScanner& scanner, size_t start) {
  const ChunkMasks* const masks = scanner.masks.data();
  const uint8_t* const bytes = scanner.in.bytes;
  const size_t count = scanner.in.count;
  if (scanner.lines.empty()) scanner.lines.resize(kLinesFoundAtOnce);
  ScannedLine* const lines = scanner.lines.data();
  size_t found = 0;
  bool left = start >= count;
  while (found < scanner.linesAtOnce && !left) {
    lines[found] = findLine(masks, bytes, count, start);
    left = lines[found].taken == 0;
    start += lines[found].taken;
    found += left ? 0 : 1;
    left = left || start >= count;
  }
  scanner.lineCount = found;
  scanner.nextLine = 0;
  scanner.atLeftLine = left;
}

}  // namespace

bool readyScanner(LineScanner& scanner, int number) {
  if (scanner.current) return !scanner.atLeftLine;
  // A line left before the place was given back has been read since.
  scanner.atLeftLine = false;
  scanner.in = bufferedInput(number);
  scanner.current = true;
  if (scanner.in.count != 0 && scanner.in.fill != scanner.classifiedFill) classifyBuffer(scanner);
  return true;
}

bool findLines(LineScanner& scanner, int number) {
  if (!readyScanner(scanner, number)) return false;
  findLinesFrom(scanner, scanner.in.position);
  return scanner.lineCount != 0;
}

void handBackPlace(LineScanner& scanner, int number) {
  if (scanner.taken != 0) skipBufferedInput(number, scanner.taken);
  scanner.taken = 0;
  scanner.current = false;
  scanner.lineCount = 0;
  scanner.nextLine = 0;
}

}  // namespace telvorin
