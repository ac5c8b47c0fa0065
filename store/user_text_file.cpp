#include "store/user_text_file.h"

#include <algorithm>

#include "store/block_format.h"
#include "store/common_entry.h"
#include "store/encoding_marks.h"
#include "store/export.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

constexpr size_t kTextStart = kTextColumn - 1;

enum class LineStep { line, end, refused };

LineStep refuseMixed(UserTextReader& reader) {
  reader.refusal = {.reason = RefusalReason::mixedEncoding,
                    .fileName = reader.name,
                    .lineNumber = reader.tally.firstUtf8Line,
                    .otherLineNumber = reader.tally.firstOtherLine};
  return LineStep::refused;
}

void refuseLine(UserTextReader& reader, LineFault fault, std::string_view asWritten,
                std::string_view line, int32_t lineNumber) {
  reader.refusal = {.fileName = reader.name,
                    .fault = fault,
                    .lineNumber = lineNumber,
                    .lineWritten = std::string(asWritten),
                    .codeField = readCodeFieldOf(line)};
}

// Hands out the waiting lines oldest first. The list is emptied only by the call that finds them
// all handed out, so the view of the last one stays good until the next read.
bool takeDeferred(UserTextReader& reader, std::string_view& line, int32_t& lineNumber) {
  if (reader.nextDeferred == reader.deferred.size()) {
    reader.deferred.clear();
    reader.nextDeferred = 0;
    return false;
  }
  const DeferredLine& deferred = reader.deferred[reader.nextDeferred++];
  line = deferred.bytes;
  lineNumber = deferred.lineNumber;
  return true;
}

// The next line of the file itself: found by its buffer's masks where it
// lies whole there, else read byte by byte, knowing nothing of it.
bool readNextLine(UserTextReader& reader, std::string_view& read, LineFacts& facts) {
  if (const size_t taken = scanLine(reader.scanner, kTextFileNumber, read, facts)) {
    takeScannedLine(reader.scanner, taken);
    return true;
  }
  handBackPlace(reader.scanner, kTextFileNumber);
  facts = {};
  return readLineInPlace(kTextFileNumber, reader.spill, read);
}

// The next line in the order of the file, once the file's lines so far
// decide how to read it: lines that could be either wait until one does,
// or until the end, which reads them as Shift-JIS. A line that waited was
// copied, and its facts are not kept.
LineStep nextLine(UserTextReader& reader, std::string_view& line, int32_t& lineNumber,
                  LineFacts& facts) {
  if (!reader.deferred.empty() && (reader.atEnd || isEncodingDecided(reader.tally)) &&
      takeDeferred(reader, line, lineNumber)) {
    facts = {};
    return LineStep::line;
  }
  while (!reader.atEnd) {
    std::string_view read;
    if (!readNextLine(reader, read, facts)) {
      reader.atEnd = true;
      break;
    }
    ++reader.lineNumber;
    // Only a line read into spill can hold a NUL.
    if (reader.lineNumber == 1 || read.data() == reader.spill.data()) {
      const LineFault fault = findNulOrUtf16(read, reader.lineNumber == 1);
      if (fault != LineFault::none) {
        refuseLine(reader, fault, read, read, reader.lineNumber);
        return LineStep::refused;
      }
    }
    tallyLine(reader.tally, read, facts.highFrom);
    if (decideEncoding(reader.tally) == TextEncoding::mixed) return refuseMixed(reader);
    if (!isEncodingDecided(reader.tally) || !reader.deferred.empty()) {
      reader.deferred.push_back({reader.lineNumber, std::string(read)});
      if (!isEncodingDecided(reader.tally)) continue;
      takeDeferred(reader, line, lineNumber);
      facts = {};
      return LineStep::line;
    }
    line = read;
    lineNumber = reader.lineNumber;
    return LineStep::line;
  }
  facts = {};
  return takeDeferred(reader, line, lineNumber) ? LineStep::line : LineStep::end;
}

// How a line was taken: as it is, Shift-JIS, or converted from UTF-8 into
// the reader's room.
enum class Taken { asShiftJis, fromUtf8, refused };

Taken takeLine(UserTextReader& reader, std::string_view& line, int32_t lineNumber) {
  if (decideEncoding(reader.tally) != TextEncoding::utf8) return Taken::asShiftJis;
  if (lineNumber == 1 && line.starts_with(kByteOrderMark))
    line.remove_prefix(kByteOrderMark.size());
  if (!hasUtf8Converter()) {
    reader.refusal = {.reason = RefusalReason::noConverter, .fileName = reader.name};
    return Taken::refused;
  }
  const UnconvertibleCharacter left = convertUtf8Line(line, reader.converted);
  if (left.column != 0) {
    reader.refusal = {.reason = RefusalReason::unconvertible,
                      .fileName = reader.name,
                      .lineNumber = lineNumber,
                      .column = left.column,
                      .character = left.character};
    return Taken::refused;
  }
  line = reader.converted;
  return Taken::fromUtf8;
}

// A line taken as Shift-JIS is first looked at for another encoding's marks:
// in EUC-JP it may also show a character cut in two. The code field of a
// line of good form is ASCII, so its masks speak for its text.
LineFault faultOf(const UserLine& user, std::string_view line, Taken taken,
                  const LineFacts& facts) {
  if (taken == Taken::asShiftJis) {
    const LineFault mark =
        user.fault == LineFault::badForm
            ? findShiftJisMark(entryTextOf(line))
            : findShiftJisMark(user.text, facts.highFrom - std::min(facts.highFrom, kTextStart),
                               facts.needsCheck);
    if (mark != LineFault::none) return mark;
  }
  return user.fault;
}

// A line of another prefix inside a prefix text file; a prefix out of range
// keeps its own refusal.
bool isOfOtherPrefix(const UserTextReader& reader, int16_t prefix) {
  return reader.filePrefix != 0 && prefix != reader.filePrefix && prefix >= kLowestPrefix &&
         prefix <= kHighestPrefix;
}

}  // namespace

// Needs a fresh reader: the line count, the tally, the end mark and the waiting lines are not
// reset here.
void openUserTextFile(UserTextReader& reader, const std::string& name, int16_t filePrefix) {
  reader.name = name;
  reader.filePrefix = filePrefix;
  openEditedTextFile(name, kTextFileNumber);
  reader.opened = identifyFile(kTextFileNumber);
}

ReadStep readUserEntry(UserTextReader& reader, UserEntry& entry) {
  if (const size_t taken = findCommonEntry(reader, entry)) {
    takeCommonEntry(reader, taken);
    return ReadStep::entry;
  }
  for (;;) {
    std::string_view asWritten;
    int32_t lineNumber = 0;
    LineFacts facts;
    const LineStep step = nextLine(reader, asWritten, lineNumber, facts);
    if (step == LineStep::end) return ReadStep::end;
    if (step == LineStep::refused) return ReadStep::refused;
    std::string_view line = asWritten;
    const Taken taken = takeLine(reader, line, lineNumber);
    if (taken == Taken::refused) return ReadStep::refused;
    // The facts are of the line as written.
    if (taken == Taken::fromUtf8) facts = {};
    const UserLine user = readUserLine(line, facts.needsCheck);
    const LineFault fault = faultOf(user, line, taken, facts);
    if (fault != LineFault::none) {
      refuseLine(reader, fault, asWritten, line, lineNumber);
      return ReadStep::refused;
    }
    if (!user.carriesEntry) continue;
    if (isOfOtherPrefix(reader, user.words.prefix)) {
      refuseLine(reader, LineFault::otherPrefix, asWritten, line, lineNumber);
      return ReadStep::refused;
    }
    entry = {.words = user.words, .text = user.text, .lineNumber = lineNumber};
    return ReadStep::entry;
  }
}

std::optional<ReadTextFile> finishUserTextFile(UserTextReader& reader) {
  // The hash comes before the comparison of identities, so a save during the hashing is noticed
  // too. Both need the file still open.
  const uint64_t hash = hashOfAllBytes(kTextFileNumber);
  const bool unchanged = identifyFile(kTextFileNumber) == reader.opened;
  closeUserTextFile(reader);
  if (!unchanged) {
    reader.refusal = {.reason = RefusalReason::changedWhileRead, .fileName = reader.name};
    return std::nullopt;
  }
  return ReadTextFile{.name = reader.name, .identity = reader.opened, .hash = hash};
}

void closeUserTextFile(UserTextReader&) {
  closeFiles({kTextFileNumber});
}

}  // namespace telvorin
