#include "store/common_entry.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "services/utf8_decoder.h"
#include "store/encoding_marks.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

// Decided as Shift-JIS, which only a UTF-8 line could change (to mixed).
bool readsAsShiftJis(const UserTextReader& reader) {
  return reader.deferred.empty() && reader.tally.firstOtherLine != 0 &&
         reader.tally.firstUtf8Line == 0;
}

constexpr size_t kTextStart = kTextColumn - 1;

// Past the first byte, both tests in full.
[[gnu::noinline]] bool isCommonTextInFull(std::string_view line, size_t highFrom) {
  const std::string_view text(line.data() + highFrom, line.size() - highFrom);
  if (validUtf8Length(text) != 0) return false;
  return !mayBeginEucJp(static_cast<uint8_t>(text[0])) ||
         findShiftJisMark(entryTextOf(line), highFrom - kTextStart, false) == LineFault::none;
}

// A line whose first high byte begins no UTF-8 sequence is not UTF-8, and
// the tally only counts it; nor one of ASCII alone. EUC-JP's own test ends
// at the first byte EUC-JP cannot have there, in Shift-JIS mostly the
// first. The code field is ASCII: the first high byte is the text's.
inline bool isCommonText(std::string_view line, size_t highFrom) {
  if (highFrom == line.size()) return true;
  const auto first = static_cast<uint8_t>(line[highFrom]);
  // Mostly a lead byte of 0x81 to 0x9F, which ends both tests at once; the
  // two of them that begin EUC-JP's shifts, 0x8E and 0x8F, end its test
  // at a trail below 0xA1. The byte after a line's last is its line end.
  if (first < 0xA1 &&
      (!mayBeginEucJp(first) || static_cast<uint8_t>(line.data()[highFrom + 1]) < 0xA1)) {
    return true;
  }
  return isCommonTextInFull(line, highFrom);
}

}  // namespace

size_t findCommonEntry(UserTextReader& reader, UserEntry& entry) {
  if (!readsAsShiftJis(reader)) return 0;
  std::string_view line;
  LineFacts facts;
  const size_t taken = scanLine(reader.scanner, kTextFileNumber, line, facts);
  if (taken == 0 || facts.needsCheck || !readCommonCodeField(line, entry.words) ||
      !isCommonText(line, facts.highFrom)) {
    return 0;
  }
  if (reader.filePrefix != 0 && entry.words.prefix != reader.filePrefix) return 0;
  entry.text = entryTextOf(line);
  entry.lineNumber = reader.lineNumber + 1;
  return taken;
}

void takeCommonEntry(UserTextReader& reader, size_t taken) {
  takeScannedLine(reader.scanner, taken);
  ++reader.tally.linesSeen;
  ++reader.lineNumber;
}

namespace {

// The bytes a run packs at most, and the room past them that the copies of
// the last entry may write over.
constexpr size_t kPackedRoom = kBlockSize;
constexpr size_t kCopySlack = 16;
// A line findShortLineEndAt finds is shorter than a chunk, so its entry always
// fits a block: the run ends where the next might not fit.
constexpr size_t kLongestShortEntry = kEntryHeaderSize + 64 - kTextStart;
constexpr size_t kMostPackedEntries = kPackedRoom / kEntryHeaderSize;

// Where the line's first high byte is: mostly the text's first byte, which
// the line has past its code field, or its line end stands there.
inline size_t firstHighOf(const ChunkMasks& here, const ChunkMasks& next, const uint8_t* line,
                          size_t start, size_t length) {
  if (line[kTextStart] >= 0x80) return kTextStart;
  return highFromOfShortLine(here, next, start, length);
}

// The entry packed at `at`: its header as one word, whose last bytes the
// text then covers, or the room's slack past the last entry.
inline void packEntry(uint8_t* at, int16_t prefix, uint16_t suffixWord, std::string_view text) {
  const uint64_t header = uint64_t{kEntryMark} | uint64_t{static_cast<uint16_t>(prefix)} << 8 |
                          uint64_t{suffixWord} << 24;
  std::memcpy(at, &header, sizeof header);
  copyBytes(reinterpret_cast<char*>(at) + kEntryHeaderSize, text.data(), text.size());
}

void makeRoom(PackedEntries& packed) {
  if (packed.bytes.empty()) {
    packed.bytes.resize(kPackedRoom + kCopySlack);
    packed.marks.resize(kMostPackedEntries + 1);
  }
}

// The lines that follow `start` of the buffer while they are common ones
// of the prefix, packed into out one after the other, while the room left
// holds the longest entry such a line gives.
struct PackedLines {
  size_t start = 0;
  size_t count = 0;
  size_t size = 0;
};
PackedLines packLines(ScannedBuffer buffer, size_t start, int16_t prefix, uint8_t* out,
                      uint16_t* marks) {
  const uint32_t head = commonCodeHeadOf(prefix);
  // Held apart from the record returned, which the stores of the loop could
  // otherwise write through.
  size_t at = start;
  size_t count = 0;
  size_t size = 0;
  ShortLineEnd found;
  while (size + kLongestShortEntry <= kPackedRoom && findShortLineEndAt(buffer, at, found)) {
    const ChunkMasks& here = buffer.masks[at / 64];
    const ChunkMasks& next = buffer.masks[at / 64 + 1];
    const std::string_view line(reinterpret_cast<const char*>(buffer.bytes) + at, found.length);
    uint16_t suffixWord;
    if (!readCommonCodeFieldOf(line, head, suffixWord) ||
        mayHoldCutInShortLine(here, next, at, found.length) ||
        !isCommonText(line, firstHighOf(here, next, buffer.bytes + at, at, found.length))) {
      break;
    }
    marks[count++] = static_cast<uint16_t>(size);
    const std::string_view text = entryTextOf(line);
    packEntry(out + size, prefix, suffixWord, text);
    size += kEntryHeaderSize + text.size();
    at += found.taken;
  }
  marks[count] = static_cast<uint16_t>(size);
  return {.start = at, .count = count, .size = size};
}

}  // namespace

size_t packCommonEntries(UserTextReader& reader, int16_t prefix, PackedEntries& packed) {
  if (!readsAsShiftJis(reader)) return 0;
  LineScanner& scanner = reader.scanner;
  // Lines found before are found again, as they come.
  scanner.linesAtOnce = 1;
  scanner.lineCount = 0;
  scanner.nextLine = 0;
  // An empty buffer is not classified: it has no masks.
  if (!readyScanner(scanner, kTextFileNumber) || scanner.in.count == 0) return 0;
  makeRoom(packed);
  const size_t first = scanner.in.position;
  const PackedLines lines =
      packLines(scannedBufferOf(scanner), first, prefix, packed.bytes.data(), packed.marks.data());
  packed.count = lines.count;
  takeLinesFoundAt(scanner, lines.start - first);
  reader.lineNumber += static_cast<int32_t>(lines.count);
  reader.tally.linesSeen += static_cast<int32_t>(lines.count);
  return lines.count;
}

}  // namespace telvorin
