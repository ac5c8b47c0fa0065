#include "store/common_entry.h"

#include <span>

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
inline bool isCommonText(std::string_view line, const LineFacts& facts) {
  if (facts.needsCheck) return false;
  if (facts.highFrom == line.size()) return true;
  const auto first = static_cast<uint8_t>(line[facts.highFrom]);
  // Mostly a lead byte of 0x81 to 0x9F, which ends both tests at once.
  if (first < 0xA1 && !mayBeginEucJp(first)) return true;
  return isCommonTextInFull(line, facts.highFrom);
}

}  // namespace

size_t findCommonEntry(UserTextReader& reader, UserEntry& entry) {
  if (!readsAsShiftJis(reader)) return 0;
  std::string_view line;
  LineFacts facts;
  const size_t taken = scanLine(reader.scanner, kTextFileNumber, line, facts);
  if (taken == 0 || !readCommonCodeField(line, entry.words) || !isCommonText(line, facts)) return 0;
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

// At most this many common entries are handed out at once: the room they
// take stays small.
constexpr size_t kCommonEntriesAtOnce = 256;

// The line's entry when the line is a common one of this prefix.
inline bool readCommonEntry(std::string_view line, const LineFacts& facts, int16_t prefix,
                            UserEntry& entry) {
  if (!readCommonCodeField(line, entry.words) || entry.words.prefix != prefix ||
      !isCommonText(line, facts)) {
    return false;
  }
  entry.text = entryTextOf(line);
  return kEntryHeaderSize + entry.text.size() <= kMaxEntrySize;
}

void noteCommonEntries(UserTextReader& reader, size_t count) {
  reader.lineNumber += static_cast<int32_t>(count);
  reader.tally.linesSeen += static_cast<int32_t>(count);
}

// One pass over the lines found so far, with what it moves kept apart
// from the reader until the end.
size_t takeFoundCommonEntries(UserTextReader& reader, int16_t prefix,
                              std::vector<UserEntry>& entries) {
  LineScanner& scanner = reader.scanner;
  const auto* const bytes = reinterpret_cast<const char*>(scanner.in.bytes);
  const std::span<const ScannedLine> lines(scanner.lines.data() + scanner.nextLine,
                                           scanner.lineCount - scanner.nextLine);
  if (entries.size() < lines.size()) entries.resize(lines.size());
  size_t count = 0;
  size_t taken = 0;
  for (const ScannedLine& found : lines) {
    UserEntry& entry = entries[count];
    if (!readCommonEntry({bytes + found.start, found.length}, found.facts, prefix, entry)) break;
    entry.lineNumber = reader.lineNumber + static_cast<int32_t>(++count);
    taken += found.taken;
  }
  takeScannedLines(scanner, count, taken);
  noteCommonEntries(reader, count);
  return count;
}

// Each line found and read at once, with no record of it kept between.
size_t takeCommonEntriesFoundAt(UserTextReader& reader, int16_t prefix,
                                std::vector<UserEntry>& entries) {
  LineScanner& scanner = reader.scanner;
  if (!readyScanner(scanner, kTextFileNumber)) return 0;
  if (entries.size() < kCommonEntriesAtOnce) entries.resize(kCommonEntriesAtOnce);
  const auto* const bytes = reinterpret_cast<const char*>(scanner.in.bytes);
  const size_t first = scanner.in.position;
  size_t start = first;
  size_t count = 0;
  ScannedLine found;
  while (count < kCommonEntriesAtOnce && findShortLineAt(scanner, start, found)) {
    UserEntry& entry = entries[count];
    if (!readCommonEntry({bytes + found.start, found.length}, found.facts, prefix, entry)) break;
    entry.lineNumber = reader.lineNumber + static_cast<int32_t>(++count);
    start += found.taken;
  }
  takeLinesFoundAt(scanner, start - first);
  noteCommonEntries(reader, count);
  return count;
}

}  // namespace

size_t takeCommonEntries(UserTextReader& reader, int16_t prefix, std::vector<UserEntry>& entries) {
  if (!readsAsShiftJis(reader)) return 0;
  LineScanner& scanner = reader.scanner;
  scanner.linesAtOnce = 1;
  if (scanner.nextLine == scanner.lineCount) {
    return takeCommonEntriesFoundAt(reader, prefix, entries);
  }
  return takeFoundCommonEntries(reader, prefix, entries);
}

}  // namespace telvorin
