#include "driver/refusal_texts.h"

#include <array>
#include <cstdint>
#include <vector>

#include "driver/plain_messages.h"
#include "driver/texts.h"
#include "services/locale_charset.h"
#include "services/run_time_error.h"
#include "store/block_format.h"

namespace telvorin {

namespace {

static_assert(kMaxEntryTextSize == 4090, "the refusal names the longest text");

enum class RefusedJob : uint8_t { update, utf8Export };

// What stands before a row's own words, by the job refused.
struct RefusalHeads {
  std::string_view advice;  // row 13
  std::string_view plain;
};

constexpr RefusalHeads kHeads[] = {
    {kNothingChangedText, "update refused, nothing was changed: "},
    {{}, "UTF-8 export refused, nothing was written: "},
};

using ScreenParts = std::array<std::string_view, 10>;

// A row: the reason it is for (an update's, a refused line's fault, or an
// export's), row 12 as parts joined, row 13 after its head, and the plain
// line after its head. The marks filled in: {file}, {line}, {other},
// {column}, {character}, {count} and {bytes} (with its unit); a refused
// line's {shown}, {stored}, {prefix} and {filePrefix}; both kinds of text
// file's {names} and row 12's {first} and {more}; an export's {code},
// {back} and {others}.
struct RefusalRow {
  RefusedJob job = RefusedJob::update;
  RefusalReason reason = RefusalReason::badLine;
  LineFault fault = LineFault::none;
  ExportFault exportFault = ExportFault::none;
  ScreenParts screen = {};
  std::string_view advice = {};
  std::string_view plain = {};
};

constexpr std::string_view kFile = "{file}";
constexpr std::string_view kLine = "{line}";

// Row 12 of a refused line: its file, " の ", its line, " 行目: ", and then
// the words of its fault.
constexpr size_t kLineWordsPart = 4;
constexpr ScreenParts lineParts(std::string_view words) {
  return {kFile, kLineOfText, kLine, kLineNumberEndText, words};
}

constexpr RefusalRow kRefusalRows[] = {
    // {file} の {line} 行目: 郵便番号の前半が 1〜999 の範囲外です。
    {.fault = LineFault::prefixOutOfRange,
     .screen =
         lineParts("\x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x91\x4F\x94\xBC\x82\xAA 1\x81\x60"
                   "999 \x82\xCC\x94\xCD\x88\xCD\x8A\x4F\x82\xC5\x82\xB7\x81\x42"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} has a prefix outside 1 to 999; mend the line and run the "
              "update again."},
    // {file} の {line} 行目: 郵便番号の順序が逆になっています。
    {.fault = LineFault::prefixOutOfOrder,
     .screen = lineParts(
         "\x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x8F\x87\x8F\x98\x82\xAA\x8B\x74\x82\xC9\x82\xC8"
         "\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} has a prefix below the one of the line before; sort the "
              "file by its prefixes, which keeps the towns of a code in their order (LC_ALL=C "
              "sort -s -k1.1,1.3 -o {file} {file}), or mend the line, and run the update "
              "again."},
    // {file} の {line} 行目: 行が長すぎます (4090 バイトまで)。
    {.fault = LineFault::tooLong,
     .screen = lineParts("\x8D\x73\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7 (4090 "
                         "\x83\x6F\x83\x43\x83\x67\x82\xDC\x82\xC5)\x81\x42"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} has a text longer than 4090 bytes; mend the line and run "
              "the update again."},
    // {file} の {line} 行目: 郵便番号欄の形が違います。
    {.fault = LineFault::badForm,
     .screen = lineParts(
         "\x97\x58\x95\xD6\x94\xD4\x8D\x86\x97\x93\x82\xCC\x8C\x60\x82\xAA\x88\xE1\x82\xA2"
         "\x82\xDC\x82\xB7\x81\x42"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} (\"{shown}\") does not begin with a code field and a "
              "comma: NNN-NNNN, for a code (565-0871,), or NNN and five blanks, for a prefix "
              "alone (565     ,); mend the line and run the update again."},
    // {file} の {line} 行目: 文字が途中で切れています。
    {.fault = LineFault::cutCharacter,
     .screen = lineParts(
         "\x95\xB6\x8E\x9A\x82\xAA\x93\x72\x92\x86\x82\xC5\x90\xD8\x82\xEA\x82\xC4\x82\xA2"
         "\x82\xDC\x82\xB7\x81\x42"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} (\"{shown}\") holds a Shift-JIS character cut in two; it "
              "would {stored} with the character broken; mend the line and run the update again."},
    // {file} の {line} 行目: 別の郵便番号の前半の行です。
    {.fault = LineFault::otherPrefix,
     .screen = lineParts(
         "\x95\xCA\x82\xCC\x97\x58\x95\xD6\x94\xD4\x8D\x86\x82\xCC\x91\x4F\x94\xBC\x82\xCC"
         "\x8D\x73\x82\xC5\x82\xB7\x81\x42"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} (\"{shown}\") has the prefix {prefix}, not {filePrefix}; "
              "move the line to the text file of its prefix and run the update again."},
    // {file} の {line} 行目: UTF-16 で保存されています。
    {.fault = LineFault::utf16,
     .screen = lineParts(
         "UTF-16 \x82\xC5\x95\xDB\x91\xB6\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
         "B"),
     .advice = kSaveInShiftJisText,
     .plain = "line {line} of {file} (\"{shown}\") is UTF-16, which the update does not read; "
              "convert the file (iconv -f UTF-16 -t CP932 {file} > {file}.sjis && mv "
              "{file}.sjis {file}) and run the update again."},
    // {file} の {line} 行目: UTF-16 で保存されています。
    {.fault = LineFault::utf16Le,
     .screen = lineParts(
         "UTF-16 \x82\xC5\x95\xDB\x91\xB6\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
         "B"),
     .advice = kSaveInShiftJisText,
     .plain = "line {line} of {file} (\"{shown}\") is UTF-16, which the update does not read; "
              "convert the file (iconv -f UTF-16LE -t CP932 {file} > {file}.sjis && mv "
              "{file}.sjis {file}) and run the update again."},
    // {file} の {line} 行目: NUL 文字 (0x00) があります。
    {.fault = LineFault::nulByte,
     .screen = lineParts("NUL \x95\xB6\x8E\x9A (0x00) \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81"
                         "B"),
     .advice = kMendTheLineText,
     .plain = "line {line} of {file} (\"{shown}\") holds a NUL byte, where the store would cut "
              "its text short; mend the line and run the update again."},
    // {file} の {line} 行目: EUC-JP で保存されています。
    {.fault = LineFault::eucJp,
     .screen = lineParts(
         "EUC-JP \x82\xC5\x95\xDB\x91\xB6\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
         "B"),
     .advice = kSaveInShiftJisText,
     .plain = "line {line} of {file} (\"{shown}\") is EUC-JP, not Shift-JIS; convert the file "
              "(iconv -f EUC-JP -t CP932 {file} > {file}.sjis && mv {file}.sjis {file}) and run "
              "the update again."},
    // {file} の {line} 行目: latin1 で保存できなかった文字の印 (ｿ) があります。
    {.fault = LineFault::latin1Mark,
     .screen = lineParts(
         "latin1 \x82\xC5\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x95"
         "\xB6\x8E\x9A\x82\xCC\x88\xF3 (\xBF) \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81"
         "B"),
     .advice = kReopenInVimText,
     .plain = "line {line} of {file} (\"{shown}\") holds bytes 0xBF where vim, reading the file "
              "as latin1, wrote the characters it could not save; open the file in vim with :e "
              "++enc=cp932 and type them again, or export it again with --utf-8 to edit it in "
              "UTF-8, and run the update again."},
    // {file} の {line} 行目: {column} 文字目の {character} はシフトJISにない文字です。
    {.reason = RefusalReason::unconvertible,
     .screen = {kFile, kLineOfText, kLine, kLineNumberEndText, "{column}", kCharacterAtText,
                "{character}", kNoShiftJisFormText},
     .advice = kMendTheLineText,
     .plain = "line {line} of {file}, read as UTF-8, has {character} at column {column}, a "
              "character with no Shift-JIS form; mend the line and run the update again."},
    // {file}: UTF-8 の行 ({line} 行目) とシフトJISの行 ({other} 行目) があります。
    {.reason = RefusalReason::mixedEncoding,
     .screen = {kFile, kUtf8LineText, kLine, kShiftJisLineText, "{other}", kBothEncodingsText},
     .advice = kSaveInOneEncodingText,
     .plain = "{file} holds UTF-8 lines (the first is line {line}) and lines that are not UTF-8 "
              "(the first is line {other}); save it all in UTF-8 or all in Shift-JIS and run "
              "the update again."},
    {.reason = RefusalReason::noConverter,
     .screen = {kFile, kNoConverterText},
     .advice = kSaveInShiftJisText,
     .plain = "{file} is UTF-8, and this system has no converter from UTF-8 to CP932; save it "
              "in Shift-JIS and run the update again."},
    {.reason = RefusalReason::changedWhileRead,
     .screen = {kFile, kChangedWhileReadText},
     .advice = kAgainOnceSavedText,
     .plain = "{file} changed while it was read; run the update again once it is saved."},
    // The first prefix text file is named and the others counted: row 12
    // holds no more.
    {.reason = RefusalReason::bothKinds,
     .screen = {kFile, kAndText, "{first}", "{more}"},
     .advice = kRemoveUneditedText,
     .plain = "it reads TELVORIN.TXT or the prefix text files, not both, and both are "
              "here:{names}; remove the ones that do not hold the edits and run the update "
              "again."},
    {.reason = RefusalReason::partBlock,
     .screen = {kFile, kBlockFileEndText, "{count}", kPartBlockText},
     .advice = kPutBackBlockFileText,
     .plain = "the block file TELVORIN.DAT ends with a part block of {bytes}; put back a whole "
              "copy of TELVORIN.DAT and run the update again."},
    // The entry's file, line and code field, then what its character does.
    {.job = RefusedJob::utf8Export,
     .exportFault = ExportFault::notShiftJis,
     .screen = {kFile, kLineOfText, kLine, kLineNumberCodeText, "{code}", kCodeEndText,
                "{character}", kNotShiftJisText},
     .advice = kNothingWrittenText,
     .plain = "line {line} of {file} ({code}) has {character} at column {column}, which is not "
              "Shift-JIS{others}; export without --utf-8 and edit the file in Shift-JIS."},
    {.job = RefusedJob::utf8Export,
     .exportFault = ExportFault::changedByUtf8,
     .screen = {kFile, kLineOfText, kLine, kLineNumberCodeText, "{code}", kCodeEndText,
                "{character}", kFromUtf8Text, "{back}", kComesBackAsText},
     .advice = kNothingWrittenText,
     .plain = "line {line} of {file} ({code}) has {character} at column {column}, which UTF-8 "
              "gives back as {back}{others}; export without --utf-8 and edit the file in "
              "Shift-JIS."},
    {.job = RefusedJob::utf8Export,
     .exportFault = ExportFault::readAsShiftJis,
     .screen = {kFile, kReadAsShiftJisText},
     .advice = kNothingWrittenText,
     .plain = "{file} would have no character of three UTF-8 bytes, and the update would read "
              "it as Shift-JIS; export it without --utf-8."},
    {.job = RefusedJob::utf8Export,
     .exportFault = ExportFault::noConverter,
     .screen = {kNoUtf8ConverterText},
     .advice = kNothingWrittenText,
     .plain = "this system has no converter between CP932 and UTF-8; export without --utf-8."},
};

// A mark and what it is filled with, in the order filled.
struct FillIn {
  std::string_view mark;
  std::string value;
};

const RefusalRow& rowFor(RefusedJob job, RefusalReason reason, LineFault fault,
                         ExportFault exportFault) {
  for (const RefusalRow& row : kRefusalRows) {
    if (row.job == job && row.reason == reason && row.fault == fault &&
        row.exportFault == exportFault)
      return row;
  }
  raiseError(kInternalError, Where::current());
}

RefusalTexts textsOf(const RefusalRow& row, const std::vector<FillIn>& fills) {
  const RefusalHeads& heads = kHeads[static_cast<size_t>(row.job)];
  RefusalTexts texts;
  for (const std::string_view part : row.screen) texts.reason += part;
  texts.advice = std::string(heads.advice) + std::string(row.advice);
  texts.plainReason = row.plain;
  for (const FillIn& fill : fills) {
    fillIn(texts.reason, fill.mark, fill.value);
    fillIn(texts.plainReason, fill.mark, fill.value);
  }
  texts.plainLine = plainLineOf(std::string(heads.plain) + texts.plainReason);
  return texts;
}

// U+ and at least four upper-case hexadecimal digits.
std::string characterName(char32_t character) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (uint32_t rest = character; rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), kDigits[rest & 0xF]);
  }
  return "U+" + digits;
}

// Both kinds of text file: the prefix text files after the full one.
void addNamesFills(const UpdateRefusal& refusal, std::vector<FillIn>& fills) {
  if (refusal.prefixFiles.empty()) return;
  std::string names = " " + refusal.fileName;
  for (const std::string& name : refusal.prefixFiles) names += " " + name;
  fills.push_back({"{names}", names});
  fills.push_back({"{first}", refusal.prefixFiles.front()});
  const size_t others = refusal.prefixFiles.size() - 1;
  fills.push_back({"{more}", others == 0 ? std::string(kBothHereText)
                                         : std::string(kAndOthersText) + std::to_string(others) +
                                               std::string(kOthersHereText)});
}

// A refused line: the code field the number rules read from it, or the
// error they stop with, and the line's own bytes last, as they may hold a
// mark.
void addLineFills(const UpdateRefusal& refusal, std::vector<FillIn>& fills) {
  const CodeFieldRead& codeField = refusal.codeField;
  const bool stops = codeField.errorNumber != 0;
  const std::string read =
      stops ? "error " + std::to_string(codeField.errorNumber) : codeField.field;
  const std::string_view fileName = refusal.fileName;
  fills.push_back({"{stored}", (stops ? "stop the run with " : "be stored as ") + read});
  fills.push_back({"{prefix}", read.substr(0, 3)});
  fills.push_back({"{filePrefix}",
                   std::string(fileName.substr(fileName.size() >= 3 ? fileName.size() - 3 : 0))});
  // A line in a set the update does not read is shown by its bytes.
  const bool otherSet = refusal.fault == LineFault::eucJp || refusal.fault == LineFault::utf16 ||
                        refusal.fault == LineFault::utf16Le;
  fills.push_back({"{shown}", otherSet ? showLineBytes(refusal.lineWritten)
                                       : lineShownIn(localeCharset(), refusal.lineWritten)});
}

}  // namespace

RefusalTexts refusalTextsOf(const UpdateRefusal& refusal) {
  const LineFault fault =
      refusal.reason == RefusalReason::badLine ? refusal.fault : LineFault::none;
  std::vector<FillIn> fills = {
      {kFile, refusal.fileName},
      {kLine, std::to_string(refusal.lineNumber)},
      {"{other}", std::to_string(refusal.otherLineNumber)},
      {"{column}", std::to_string(refusal.column)},
      {"{character}", characterName(refusal.character)},
      {"{count}", std::to_string(refusal.strayBytes)},
      {"{bytes}", bytesOf(refusal.strayBytes)},
  };
  addNamesFills(refusal, fills);
  addLineFills(refusal, fills);
  return textsOf(rowFor(RefusedJob::update, refusal.reason, fault, ExportFault::none), fills);
}

RefusalTexts refusalTextsOf(const ExportRefusal& refusal) {
  const std::vector<FillIn> fills = {
      {kFile, refusal.fileName},
      {kLine, std::to_string(refusal.lineNumber)},
      {"{code}", refusal.codeField},
      {"{character}", shiftJisCodeName(refusal.code)},
      {"{column}", std::to_string(refusal.column)},
      {"{back}", shiftJisCodeName(refusal.backAs)},
      {"{others}", refusal.entries <= 1 ? std::string()
                                        : "; " + std::to_string(refusal.entries) +
                                              " entries in all cannot go into UTF-8"},
  };
  return textsOf(
      rowFor(RefusedJob::utf8Export, RefusalReason::badLine, LineFault::none, refusal.fault),
      fills);
}

std::string_view refusalScreenText(LineFault fault) {
  return rowFor(RefusedJob::update, RefusalReason::badLine, fault, ExportFault::none)
      .screen[kLineWordsPart];
}

}  // namespace telvorin
