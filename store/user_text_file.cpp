#include "store/user_text_file.h"

#include "store/block_format.h"
#include "store/export.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

enum class LineStep { line, end, refused };

LineStep refuseMixed(UserTextReader& reader) {
  reader.refusal = {.reason = RefusalReason::mixedEncoding,
                    .fileName = reader.name,
                    .lineNumber = reader.tally.firstUtf8Line,
                    .otherLineNumber = reader.tally.firstOtherLine};
  return LineStep::refused;
}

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

// The next line in the order of the file, once the file's lines so far
// decide how to read it: lines that could be either wait until one does,
// or until the end, which reads them as Shift-JIS.
LineStep nextLine(UserTextReader& reader, std::string_view& line, int32_t& lineNumber) {
  if (!reader.deferred.empty() && (reader.atEnd || isEncodingDecided(reader.tally)) &&
      takeDeferred(reader, line, lineNumber)) {
    return LineStep::line;
  }
  while (!reader.atEnd) {
    std::string_view read;
    if (!readLineInPlace(kTextFileNumber, reader.spill, read)) {
      reader.atEnd = true;
      break;
    }
    ++reader.lineNumber;
    tallyLine(reader.tally, read);
    if (decideEncoding(reader.tally) == TextEncoding::mixed) return refuseMixed(reader);
    if (!isEncodingDecided(reader.tally) || !reader.deferred.empty()) {
      reader.deferred.push_back({reader.lineNumber, std::string(read)});
      if (!isEncodingDecided(reader.tally)) continue;
      takeDeferred(reader, line, lineNumber);
      return LineStep::line;
    }
    line = read;
    lineNumber = reader.lineNumber;
    return LineStep::line;
  }
  return takeDeferred(reader, line, lineNumber) ? LineStep::line : LineStep::end;
}

// The line as Shift-JIS: itself, or converted into the reader's room.
bool convertLine(UserTextReader& reader, std::string_view& line, int32_t lineNumber) {
  if (decideEncoding(reader.tally) != TextEncoding::utf8) return true;
  if (lineNumber == 1 && line.starts_with(kByteOrderMark))
    line.remove_prefix(kByteOrderMark.size());
  if (!hasUtf8Converter()) {
    reader.refusal = {.reason = RefusalReason::noConverter, .fileName = reader.name};
    return false;
  }
  const UnconvertibleCharacter left = convertUtf8Line(line, reader.converted);
  if (left.column != 0) {
    reader.refusal = {.reason = RefusalReason::unconvertible,
                      .fileName = reader.name,
                      .lineNumber = lineNumber,
                      .column = left.column,
                      .character = left.character};
    return false;
  }
  line = reader.converted;
  return true;
}

void refuseLine(UserTextReader& reader, LineFault fault, std::string_view asWritten,
                std::string_view line, int32_t lineNumber) {
  reader.refusal = {.fileName = reader.name,
                    .fault = fault,
                    .lineNumber = lineNumber,
                    .lineShown = showLineBytes(asWritten),
                    .codeField = readCodeFieldOf(line)};
}

// A line of another prefix inside a prefix text file; a prefix out of range
// keeps its own refusal.
bool isOfOtherPrefix(const UserTextReader& reader, int16_t prefix) {
  return reader.filePrefix != 0 && prefix != reader.filePrefix && prefix >= kLowestPrefix &&
         prefix <= kHighestPrefix;
}

}  // namespace

void openUserTextFile(UserTextReader& reader, const std::string& name, int16_t filePrefix) {
  reader.name = name;
  reader.filePrefix = filePrefix;
  openEditedTextFile(name, kTextFileNumber);
  reader.opened = identifyFile(kTextFileNumber);
}

ReadStep readUserEntry(UserTextReader& reader, UserEntry& entry) {
  for (;;) {
    std::string_view asWritten;
    int32_t lineNumber = 0;
    const LineStep step = nextLine(reader, asWritten, lineNumber);
    if (step == LineStep::end) return ReadStep::end;
    std::string_view line = asWritten;
    if (step == LineStep::refused || !convertLine(reader, line, lineNumber)) {
      return ReadStep::refused;
    }
    const UserLine user = readUserLine(line);
    if (user.fault != LineFault::none) {
      refuseLine(reader, user.fault, asWritten, line, lineNumber);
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
