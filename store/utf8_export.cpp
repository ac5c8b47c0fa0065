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

// Must run before the line is committed, since it copies the code field out of it. A fault in the
// third character of a text gives column 10 + 3 - 1 = 12.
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

// A text that putShortKnownPairs does not take: by putKnownPairs where it is
// long, else by putInUtf8; gives its end.
uint8_t* putOtherText(Utf8Export& utf8, std::string_view text, const uint8_t* line, uint8_t* out) {
  if (uint8_t* const end = putKnownPairs(text, out)) {
    // Its characters take three bytes.
    const bool held = end != out;
    utf8.nonAscii = utf8.nonAscii || held;
    utf8.longSequence = utf8.longSequence || held;
    return end;
  }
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

// The text of the entry at `entry`, whose mark in its run is at `mark`.
std::string_view textOfEntry(const uint8_t* entry, const uint16_t* mark) {
  const size_t stored = size_t{mark[1]} - mark[0];  // its words and text
  return {reinterpret_cast<const char*>(entry + kEntryHeaderSize), stored - kEntryHeaderSize};
}

// The lines of the run's entries at out, from entry i on while
// putShortKnownPairs takes their texts; gives the entry it stopped at, and
// moves out past them. The run is taken apart first, since what is written
// may alias it; a function of its own, so that its loop keeps that in
// registers whatever the export around it holds.
[[gnu::noinline]] size_t putShortKnownLines(StoredRun run, size_t i, uint64_t codeField,
                                            uint8_t*& out) {
  const auto [block, marks, count] = run;
  const uint16_t* const end = marks + count;
  const uint16_t* at = marks + i;
  uint8_t* line = out;
  for (; at != end; ++at) {
    const uint8_t* const entry = block + at[0];
    // The marks read before anything is written.
    const std::string_view text = textOfEntry(entry, at);
    uint8_t* const textEnd = putShortKnownPairs(text, putCodeField(entry, codeField, line));
    if (textEnd == nullptr) break;
    *textEnd = '\n';
    line = textEnd + 1;
  }
  out = line;
  return at - marks;
}

// The line of entry i, whose text putShortKnownPairs does not take; gives
// its end.
uint8_t* putOtherLine(Utf8Export& utf8, const StoredRun& run, size_t i, uint64_t codeField,
                      uint8_t* out) {
  const uint8_t* const entry = run.block + run.marks[i];
  const std::string_view text = textOfEntry(entry, run.marks + i);
  uint8_t* const end = putOtherText(utf8, text, out, putCodeField(entry, codeField, out));
  *end = '\n';
  return end + 1;
}

// The run's lines; what they hold is noted once for each stretch of texts
// that putShortKnownPairs takes, and the line number at each other entry.
void writeRunLines(Utf8Export& utf8, const StoredRun& run, uint64_t codeField) {
  uint8_t* const start = outputRoom(kTextFileNumber, kMostLineBytesOfRun);
  uint8_t* out = start;
  const int32_t linesBefore = utf8.lines;
  bool knownCharacters = false;  // a text that putShortKnownPairs took held one
  for (size_t i = 0;;) {
    const size_t stop = putShortKnownLines(run, i, codeField, out);
    const size_t stored = run.marks[stop] - run.marks[i];
    knownCharacters = knownCharacters || stored != (stop - i) * kEntryHeaderSize;
    if (stop == run.count) break;
    utf8.lines = linesBefore + static_cast<int32_t>(stop) + 1;
    out = putOtherLine(utf8, run, stop, codeField, out);
    i = stop + 1;
  }
  utf8.lines = linesBefore + static_cast<int32_t>(run.count);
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
  // A file of ASCII alone passes, and so does one with a single longer character. A file whose
  // only other character is Greek Α, the bytes CE 91, is refused, unless an earlier refusal
  // stands.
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
    // takeListedPrefix has to shorten the rest even when it returns 0, or the loop would not end.
    // A listed prefix without entries still gets its file, an empty one.
    const int16_t k = takeListedPrefix(rest);
    if (k == 0) continue;
    openTextFile(*utf8, prefixFileName(k));
    exportPrefixInUtf8(*utf8, store, progress, k);
    endTextFile(*utf8);
    // The next file is opened under the same number, so this one is closed first.
    closeFiles({kTextFileNumber});
  }
  return endExport(*utf8);
}

}  // namespace telvorin
