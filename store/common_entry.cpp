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

// One pass over the lines found so far, with what it moves kept apart
// from the reader until the end.
size_t takeCommonEntries(UserTextReader& reader, int16_t prefix, std::vector<UserEntry>& entries) {
  LineScanner& scanner = reader.scanner;
  if (!readsAsShiftJis(reader) ||
      (scanner.nextLine == scanner.lineCount && !findLines(scanner, kTextFileNumber))) {
    return 0;
  }
  const auto* const bytes = reinterpret_cast<const char*>(scanner.in.bytes);
  const std::span<const ScannedLine> lines(scanner.lines.data() + scanner.nextLine,
                                           scanner.lineCount - scanner.nextLine);
  if (entries.size() < lines.size()) entries.resize(lines.size());
  size_t count = 0;
  size_t taken = 0;
  for (const ScannedLine& found : lines) {
    const std::string_view line(bytes + found.start, found.length);
    UserEntry& entry = entries[count];
    if (!readCommonCodeField(line, entry.words) || entry.words.prefix != prefix ||
        !isCommonText(line, found.facts)) {
      break;
    }
    entry.text = entryTextOf(line);
    if (kEntryHeaderSize + entry.text.size() > kMaxEntrySize) break;
    entry.lineNumber = reader.lineNumber + static_cast<int32_t>(++count);
    taken += found.taken;
  }
  takeScannedLines(scanner, count, taken);
  reader.lineNumber += static_cast<int32_t>(count);
  reader.tally.linesSeen += static_cast<int32_t>(count);
  return count;
}

}  // namespace telvorin
