#include "store/utf8_export.h"

#include <optional>

#include "services/files.h"
#include "services/utf8_form.h"
#include "store/block_format.h"
#include "store/export.h"

namespace telvorin {

namespace {

// The code field, its comma and the LF.
constexpr size_t kLineFrame = 10;

// An export in UTF-8 as it goes from file to file.
struct Utf8Export {
  ExportRefusal refusal = {};
  // The file being written, and what its lines hold so far.
  std::string fileName = {};
  int32_t lines = 0;
  bool nonAscii = false;
  bool longSequence = false;
};

void noteEntry(Utf8Export& utf8, const TextInUtf8& put, const uint8_t* line) {
  ExportRefusal& refusal = utf8.refusal;
  ++refusal.entries;
  if (refusal.fault != ExportFault::none) return;
  refusal.fault = put.fault == CharacterFault::changedByUtf8 ? ExportFault::changedByUtf8
                                                             : ExportFault::notShiftJis;
  refusal.fileName = utf8.fileName;
  refusal.lineNumber = utf8.lines;
  refusal.codeField.assign(reinterpret_cast<const char*>(line), kLineFrame - 2);
  refusal.column = kTextColumn + put.faultColumn - 1;
  refusal.code = put.faultCode;
  refusal.backAs = put.backAs;
}

// putInUtf8 of a text that putKnownPairs does not take; gives its end.
uint8_t* putOtherText(Utf8Export& utf8, std::string_view text, const uint8_t* line, uint8_t* out) {
  const TextInUtf8 put = putInUtf8(text, out);
  if (put.fault != CharacterFault::none) noteEntry(utf8, put, line);
  utf8.nonAscii = utf8.nonAscii || put.nonAscii;
  utf8.longSequence = utf8.longSequence || put.longSequence;
  return put.end;
}

// The most bytes the lines of a run take: a block's entries, each its
// frame and its text in UTF-8.
constexpr size_t kMostLineBytesOfRun =
    (kBlockSize / kEntryHeaderSize) * kLineFrame + kMostUtf8BytesPerByte * kBlockSize;

// The run's lines; what they hold is noted once for the run, and the line
// number at an entry that putKnownPairs does not take.
void writeRunLines(Utf8Export& utf8, const StoredRun& run, uint64_t codeField) {
  const auto [block, marks, count] = run;
  uint8_t* const start = outputRoom(kTextFileNumber, kMostLineBytesOfRun);
  uint8_t* out = start;
  const int32_t linesBefore = utf8.lines;
  bool knownCharacters = false;  // a text that putKnownPairs took held one
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* const entry = block + marks[i];
    const std::string_view text(reinterpret_cast<const char*>(entry + kEntryHeaderSize),
                                marks[i + 1] - marks[i] - kEntryHeaderSize);
    uint8_t* const line = out;
    uint8_t* const textOut = putCodeField(entry, codeField, line);
    uint8_t* end = putKnownPairs(text, textOut);
    if (end != nullptr) {
      knownCharacters = knownCharacters || end != textOut;
    } else {
      utf8.lines = linesBefore + static_cast<int32_t>(i) + 1;
      end = putOtherText(utf8, text, line, textOut);
    }
    *end = '\n';
    out = end + 1;
  }
  utf8.lines = linesBefore + static_cast<int32_t>(count);
  // Their characters take three bytes.
  utf8.nonAscii = utf8.nonAscii || knownCharacters;
  utf8.longSequence = utf8.longSequence || knownCharacters;
  commitOutput(kTextFileNumber, out - start);
}

void exportPrefixInUtf8(Utf8Export& utf8, const BlockStore& store, Progress& progress, int16_t k) {
  const uint64_t codeField = codeFieldWithoutSuffix(k);
  PrefixWalk walk{.k = k};
  StoredRun run;
  while (nextStoredRun(store, progress, walk, run)) writeRunLines(utf8, run, codeField);
}

void openTextFile(Utf8Export& utf8, const std::string& name) {
  openFile(name, FileMode::output, kTextFileNumber);
  utf8.fileName = name;
  utf8.lines = 0;
  utf8.nonAscii = false;
  utf8.longSequence = false;
}

// The update takes a file for UTF-8 by a character of three bytes or more.
void endTextFile(Utf8Export& utf8) {
  if (!utf8.nonAscii || utf8.longSequence || utf8.refusal.fault != ExportFault::none) return;
  utf8.refusal.fault = ExportFault::readAsShiftJis;
  utf8.refusal.fileName = utf8.fileName;
}

std::optional<Utf8Export> beginExport() {
  if (!canPutInUtf8()) return std::nullopt;
  return Utf8Export{};
}

ExportRefusal endExport(Utf8Export& utf8) {
  if (utf8.refusal.fault != ExportFault::none) abandonRun();
  return utf8.refusal;
}

}  // namespace

ExportRefusal exportAllInUtf8(const BlockStore& store, Progress& progress) {
  std::optional<Utf8Export> utf8 = beginExport();
  if (!utf8) return {.fault = ExportFault::noConverter};
  openTextFile(*utf8, std::string(kFullTextFileName));
  for (int k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    notePrefix(progress, k);
    exportPrefixInUtf8(*utf8, store, progress, static_cast<int16_t>(k));
  }
  endTextFile(*utf8);
  return endExport(*utf8);
}

ExportRefusal exportListInUtf8(const BlockStore& store, Progress& progress,
                               std::string_view selection) {
  std::optional<Utf8Export> utf8 = beginExport();
  if (!utf8) return {.fault = ExportFault::noConverter};
  std::string_view rest = selection;
  while (!rest.empty()) {
    const int16_t k = takeListedPrefix(rest);
    if (k == 0) continue;
    openTextFile(*utf8, prefixFileName(k));
    exportPrefixInUtf8(*utf8, store, progress, k);
    endTextFile(*utf8);
    closeFiles({kTextFileNumber});
  }
  return endExport(*utf8);
}

}  // namespace telvorin
