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

// The chunk at `at`: the last one, which the buffer may not fill, from a
// copy, its bytes past the end as stops.
ChunkClasses classifyChunkAt(const uint8_t* bytes, size_t at, size_t count) {
  if (count - at >= kChunkSize) return classifyChunk(bytes + at);
  uint8_t last[kChunkSize] = {};
  std::memcpy(last, bytes + at, count - at);
  ChunkClasses classes = classifyChunk(last);
  classes.stops |= ~uint64_t{0} << (count - at);
  return classes;
}

// From the start of the buffer: a line begins after a line end, or where
// an earlier fill ended, and its code field holds no lead byte, so that
// the runs of its text begin after the comma whatever came before.
void classifyBuffer(LineScanner& scanner, const BufferedInput& in) {
  const size_t chunks = in.count / kChunkSize + 1;
  scanner.stops.resize(chunks);
  scanner.checks.resize(chunks);
  scanner.highs.resize(chunks);
  LeadRunCarry carry;
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    const ChunkClasses classes = classifyChunkAt(in.bytes, chunk * kChunkSize, in.count);
    const uint64_t trails = placesAfterOddLeadRuns(carry, classes.leads);
    scanner.stops[chunk] = classes.stops;
    scanner.checks[chunk] = (trails & classes.nonTrails) | (classes.marks & ~trails);
    scanner.highs[chunk] = classes.highs;
  }
  scanner.fill = in.fill;
}

// A byte below 0x20 that a line holds as any other (a TAB).
bool isPlainStop(uint8_t byte) {
  return byte != kCarriageReturn && byte != kLineFeed && byte != 0x00 && byte != 0x1A;
}

// The end of the line at `start` and the bytes it takes with its line end;
// 0 taken for a line to leave to readLineInPlace.
struct LineEnd {
  size_t end = 0;
  size_t taken = 0;
};

// The stops have a bit past the buffer's end: the search ends there at the latest.
inline size_t nextStop(const uint64_t* stops, size_t from) {
  size_t word = from / 64;
  uint64_t bits = stops[word] & (~uint64_t{0} << (from % 64));
  while (bits == 0) bits = stops[++word];
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

LineEnd findLineEnd(const LineScanner& scanner, const BufferedInput& in, size_t start) {
  const uint64_t* const stops = scanner.stops.data();
  size_t end = nextStop(stops, start);
  while (end < in.count && isPlainStop(in.bytes[end])) end = nextStop(stops, end + 1);
  if (end >= in.count || end - start > static_cast<size_t>(kMaxTextLength)) return {};
  if (in.bytes[end] == kLineFeed) return {end, end + 1 - start};
  // A CR's next byte tells whether an LF belongs to it.
  if (in.bytes[end] != kCarriageReturn || end + 1 == in.count) return {};
  return {end, end + (in.bytes[end + 1] == kLineFeed ? 2 : 1) - start};
}

// The lowest set bit of first to last, or last when none is below it.
inline size_t firstSetBitUpTo(const uint64_t* masks, size_t first, size_t last) {
  size_t word = first / 64;
  const size_t lastWord = last / 64;
  uint64_t bits = masks[word] & (~uint64_t{0} << (first % 64));
  while (bits == 0) {
    if (word == lastWord) return last;
    bits = masks[++word];
  }
  return std::min(last, word * 64 + static_cast<size_t>(std::countr_zero(bits)));
}

}  // namespace

size_t scanLine(LineScanner& scanner, int number, std::string_view& line, LineFacts& facts) {
  const BufferedInput in = bufferedInput(number);
  if (in.position >= in.count) return 0;
  if (in.fill != scanner.fill) classifyBuffer(scanner, in);
  const size_t start = in.position;
  const LineEnd found = findLineEnd(scanner, in, start);
  if (found.taken == 0) return 0;
  line = {reinterpret_cast<const char*>(in.bytes) + start, found.end - start};
  facts.highFrom = firstSetBitUpTo(scanner.highs.data(), start, found.end) - start;
  // The line end is looked at too: a lead cut from its trail shows there.
  facts.needsCheck = firstSetBitUpTo(scanner.checks.data(), start, found.end + 1) <= found.end;
  return found.taken;
}

}  // namespace telvorin
