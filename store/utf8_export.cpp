#include "store/utf8_export.h"

#include "services/files.h"
#include "store/block_format.h"

namespace telvorin {

namespace {

// The code field, its comma and the LF.
constexpr size_t kLineFrame = 10;
constexpr int32_t kTextColumn = 10;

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

}  // namespace

bool beginUtf8Export(Utf8Export& utf8) {
  utf8.form = openUtf8Form();
  if (!utf8.form) utf8.refusal.fault = ExportFault::noConverter;
  return utf8.form.has_value();
}

ExportRefusal endUtf8Export(Utf8Export& utf8) {
  closeUtf8Form(*utf8.form);
  if (utf8.refusal.fault != ExportFault::none) abandonRun();
  return utf8.refusal;
}

void beginUtf8File(Utf8Export& utf8, std::string_view name) {
  utf8.fileName = name;
  utf8.lines = 0;
  utf8.nonAscii = false;
  utf8.longSequence = false;
}

void endUtf8File(Utf8Export& utf8) {
  if (!utf8.nonAscii || utf8.longSequence || utf8.refusal.fault != ExportFault::none) return;
  utf8.refusal.fault = ExportFault::readAsShiftJis;
  utf8.refusal.fileName = utf8.fileName;
}

void writeUtf8RunLines(Utf8Export& utf8, const StoredRun& run, int16_t k) {
  const uint64_t codeField = codeFieldWithoutSuffix(k);
  for (size_t i = 0; i < run.count; ++i) {
    const size_t mark = run.marks[i];
    const size_t textSize = run.marks[i + 1] - mark - kEntryHeaderSize;
    const std::string_view text(reinterpret_cast<const char*>(run.block + mark + kEntryHeaderSize),
                                textSize);
    uint8_t* const line =
        outputRoom(kTextFileNumber, kLineFrame + kMostUtf8BytesPerByte * textSize);
    const TextInUtf8 put =
        putInUtf8(*utf8.form, text, putCodeField(run.block + mark, codeField, line));
    ++utf8.lines;
    if (put.fault != CharacterFault::none) noteEntry(utf8, put, line);
    utf8.nonAscii = utf8.nonAscii || put.nonAscii;
    utf8.longSequence = utf8.longSequence || put.longSequence;
    *put.end = '\n';
    commitOutput(kTextFileNumber, put.end + 1 - line);
  }
}

}  // namespace telvorin
