#include "store/common_entry.h"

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

// A line whose first high byte begins no UTF-8 sequence is not UTF-8; one
// of ASCII alone is neither: the tally only counts it. Nor is a text EUC-JP
// whose first high byte is none of EUC-JP's.
bool isCommonText(std::string_view line, const LineFacts& facts) {
  if (facts.needsCheck) return false;
  if (facts.highFrom == line.size()) return true;
  const auto firstHigh = static_cast<uint8_t>(line[facts.highFrom]);
  return utf8LengthOfLead(firstHigh) == 0 && !mayBeginEucJp(firstHigh);
}

}  // namespace

bool takeCommonEntry(UserTextReader& reader, UserEntry& entry) {
  if (!readsAsShiftJis(reader)) return false;
  std::string_view line;
  LineFacts facts;
  const size_t taken = scanLine(reader.scanner, kTextFileNumber, line, facts);
  if (taken == 0 || !isCommonText(line, facts)) return false;
  EntryWords words;
  if (!readCommonCodeField(line, words)) return false;
  if (reader.filePrefix != 0 && words.prefix != reader.filePrefix) return false;
  skipBufferedInput(kTextFileNumber, taken);
  ++reader.tally.linesSeen;
  entry = {.words = words, .text = entryTextOf(line), .lineNumber = ++reader.lineNumber};
  return true;
}

}  // namespace telvorin
