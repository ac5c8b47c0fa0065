#include "store/postal_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "services/shift_jis.h"
#include "store/area_row.h"
#include "store/block_format.h"
#include "store/csv_row.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

constexpr int32_t kOfficeFields = 13;
constexpr size_t kCodeDigits = 7;

// Fields counted from 0.
constexpr size_t kOfficeName = 2;
constexpr size_t kOfficeAddress = 3;
constexpr size_t kOfficeAddressEnd = 7;
constexpr size_t kOfficeCode = 7;
constexpr size_t kOfficeMark = 12;

constexpr std::string_view kOpening = "\x81\x69";  // （
constexpr std::string_view kClosing = "\x81\x6A";  // ）

bool fail(PostalReader& reader, RowFault fault, size_t field = 0) {
  reader.fault.fault = fault;
  reader.fault.row = reader.row;
  reader.fault.field = static_cast<int32_t>(field + 1);
  return false;
}

PostalKind kindOf(std::string_view row, size_t fields) {
  EncodingTally tally;
  tallyLine(tally, row);
  const bool utf8 = decideEncoding(tally) == TextEncoding::utf8;
  if (fields == kAreaFields) return utf8 ? PostalKind::areaInUtf8 : PostalKind::area;
  if (fields == kOfficeFields && !utf8) return PostalKind::office;
  return PostalKind::none;
}

// Whether the text holds the character of two bytes, found on the text's
// own characters.
bool holdsCharacter(std::string_view text, std::string_view code) {
  for (size_t at = 0; at + 1 < text.size(); at += shiftJisCodeLength(text, at)) {
    if (text[at] == code[0] && text[at + 1] == code[1]) return true;
  }
  return false;
}

bool endsWithCharacters(std::string_view text, std::string_view end) {
  if (!text.ends_with(end)) return false;
  size_t at = 0;
  while (at < text.size() - end.size()) at += shiftJisCodeLength(text, at);
  return at == text.size() - end.size();
}

std::string hexOfCode(std::string_view code) {
  char shown[8];
  const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<uint8_t>(code[i])); };
  if (code.size() == 2) {
    std::snprintf(shown, sizeof shown, "0x%02X%02X", byte(0), byte(1));
  } else {
    std::snprintf(shown, sizeof shown, "0x%02X", byte(0));
  }
  return shown;
}

// The first code that is no character of a text: a control byte, a byte
// that begins no CP932 code, or a lead byte without its trail byte. Its
// column is counted only when there is one.
bool checkShiftJis(PostalReader& reader, std::string_view text, size_t field) {
  const size_t good = shiftJisCharactersSpan(text);
  if (good == text.size()) return true;
  int32_t column = 1;
  for (size_t at = 0; at < good; at += shiftJisCodeLength(text, at)) ++column;
  reader.fault.column = column;
  reader.fault.shown = hexOfCode(text.substr(good, shiftJisCodeLength(text, good)));
  return fail(reader, RowFault::notShiftJis, field);
}

// Seven digits read at once, behind a leading 0 as the eight bytes of a
// word, the first the lowest; false unless all are digits. Two loads of
// four that share the middle digit: one of seven would go through memory.
bool readSevenDigits(const char* digits, int32_t& code) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr uint64_t kOnes = 0x0101010101010101;
  uint32_t first = 0;
  uint32_t last = 0;
  std::memcpy(&first, digits, sizeof first);
  std::memcpy(&last, digits + kCodeDigits - sizeof last, sizeof last);
  const uint64_t word = (uint64_t{first} | uint64_t{last} << 24) << 8 | '0';
  // '0'-'9' are 0x30-0x39: the high half 3, and still 3 with 6 added.
  constexpr uint64_t kHighHalves = kOnes * 0xF0;
  if ((word & kHighHalves) != kOnes * 0x30 || ((word + kOnes * 6) & kHighHalves) != kOnes * 0x30)
    return false;
  // Pairs of digits, then fours, then the eight, each step in one multiply.
  uint64_t value = ((word & (kOnes * 0x0F)) * (256 * 10 + 1)) >> 8;
  value = ((value & 0x00FF00FF00FF00FF) * (65536 * 100 + 1)) >> 16;
  value = ((value & 0x0000FFFF0000FFFF) * ((uint64_t{10000} << 32) + 1)) >> 32;
  code = static_cast<int32_t>(value);
  return true;
}

[[gnu::noinline]] bool refuseCode(PostalReader& reader, std::string_view digits, size_t field) {
  reader.fault.shown = std::string(digits);
  return fail(reader, RowFault::code, field);
}

bool readCode(PostalReader& reader, std::string_view digits, size_t field, int32_t& code) {
  if (digits.size() == kCodeDigits && readSevenDigits(digits.data(), code) &&
      code >= kSuffixesPerPrefix)
    return true;
  return refuseCode(reader, digits, field);
}

// Field `field` in CP932, converted when the file is UTF-8.
bool readText(PostalReader& reader, size_t field, std::string_view& text, size_t slot) {
  text = reader.fields.kept[field];
  if (reader.kind == PostalKind::areaInUtf8) {
    EncodingTally tally;
    tallyLine(tally, text);
    if (tally.firstOtherLine != 0) return fail(reader, RowFault::notUtf8, field);
    const UnconvertibleCharacter left = convertUtf8Line(text, reader.converted[slot]);
    if (left.column != 0) {
      reader.fault.column = left.column;
      reader.fault.character = left.character;
      return fail(reader, RowFault::noCp932Form, field);
    }
    text = reader.converted[slot];
  }
  return checkShiftJis(reader, text, field);
}

// The mark is one byte: told by it, without a comparison of texts.
RecordMark markOf(std::string_view mark, char deletion) {
  if (mark.size() != 1) return RecordMark::change;
  if (mark[0] == '0') return RecordMark::none;
  return mark[0] == deletion ? RecordMark::deletion : RecordMark::change;
}

// A record of the row read last, its text to come.
PostalRecord recordOf(const PostalReader& reader, int32_t code, RecordMark mark) {
  return {code, {}, mark, reader.row, 1};
}

// Room for a text in the reader's chunks, which hold the longest entry.
constexpr size_t kTextChunk = 16 * 1024;
static_assert(kTextChunk >= kMaxEntryTextSize);

char* roomForText(PostalReader& reader, const PostalRecord& record, size_t size) {
  if (reader.entries != nullptr) return addImportedEntryRoom(*reader.entries, record.code, size);
  if (reader.textUsed + size > kTextChunk) {
    ++reader.textChunk;
    reader.textUsed = 0;
  }
  if (reader.textChunk == reader.texts.size()) reader.texts.emplace_back(new char[kTextChunk]);
  char* const at = reader.texts[reader.textChunk].get() + reader.textUsed;
  reader.textUsed += size;
  return at;
}

[[gnu::noinline]] bool refuseLongText(PostalReader& reader, const PostalRecord& record,
                                      size_t size) {
  reader.fault.count = static_cast<int32_t>(size);
  reader.row = record.row;
  return fail(reader, RowFault::tooLong,
              reader.kind == PostalKind::office ? kOfficeName : kAreaTown);
}

// The record's text, its parts one after another; false, the fault of the
// record's row, where it is longer than an entry holds.
template <size_t kParts>
bool setText(PostalReader& reader, PostalRecord& record,
             const std::array<std::string_view, kParts>& parts) {
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  if (size > static_cast<size_t>(kMaxEntryTextSize)) return refuseLongText(reader, record, size);
  char* const text = roomForText(reader, record, size);
  size_t at = 0;
  for (const std::string_view part : parts) {
    // memcpy, not std::copy: a part may be empty, with no bytes behind it.
    if (!part.empty()) std::memcpy(text + at, part.data(), part.size());
    at += part.size();
  }
  record.text = {text, size};
  return true;
}

// The record, its text set, is complete: ready after the others, where
// the records are not sent to entries.
bool complete(PostalReader& reader, const PostalRecord& record) {
  if (record.rows > 1) ++reader.joinedRecords;
  if (record.mark == RecordMark::none && reader.firstFullRow == 0) reader.firstFullRow = record.row;
  if (record.mark == RecordMark::deletion && reader.firstDeletionRow == 0)
    reader.firstDeletionRow = record.row;
  if (reader.entries != nullptr) return true;
  if (reader.readyRecords == reader.records.size()) reader.records.emplace_back();
  reader.records[reader.readyRecords++] = record;
  return true;
}

bool completeJoined(PostalReader& reader) {
  reader.joining = false;
  PostalRecord record = reader.joined;
  return setText(reader, record,
                 std::array{std::string_view(reader.joinedHead), townOfEntry(reader.town)}) &&
         complete(reader, record);
}

bool readOfficeRow(PostalReader& reader) {
  int32_t code = 0;
  if (!readCode(reader, reader.fields.kept[kOfficeCode], kOfficeCode, code)) return false;
  PostalRecord record = recordOf(reader, code, markOf(reader.fields.kept[kOfficeMark], '5'));
  std::string_view address[kOfficeAddressEnd - kOfficeAddress];
  for (size_t i = 0; i < std::size(address); ++i) {
    if (!readText(reader, kOfficeAddress + i, address[i], 0)) return false;
  }
  std::string_view name;
  if (!readText(reader, kOfficeName, name, 0)) return false;
  return setText(reader, record,
                 std::array{address[0], address[1], address[2], address[3], kOpening, name,
                            kClosing}) &&
         complete(reader, record);
}

// The record of a row whose fields and texts are known good.
bool takeAreaRow(PostalReader& reader, int32_t code, const AreaRow& area) {
  const std::string_view town = area.texts[2];
  if (reader.joining && reader.joined.code == code) {
    reader.town += town;
    ++reader.joined.rows;
    return area.closes ? completeJoined(reader) : true;
  }
  if (reader.joining && !completeJoined(reader)) return false;
  PostalRecord record = recordOf(reader, code, markOf(area.mark, '2'));
  // Split rows are joined only where the file has them: utf_ken_all has
  // one record a row.
  if (reader.kind == PostalKind::area && area.opens && !area.closes) {
    reader.joining = true;
    reader.joined = record;
    reader.joinedHead.assign(area.texts[0]).append(area.texts[1]);
    reader.town = town;
    return true;
  }
  return setText(reader, record, std::array{area.texts[0], area.texts[1], townOfEntry(town)}) &&
         complete(reader, record);
}

bool readAreaRow(PostalReader& reader) {
  int32_t code = 0;
  if (!readCode(reader, reader.fields.kept[kAreaCode], kAreaCode, code)) return false;
  AreaRow area;
  for (size_t i = 0; i < area.texts.size(); ++i) {
    if (!readText(reader, kAreaPrefecture + i, area.texts[i], i)) return false;
  }
  area.mark = reader.fields.kept[kAreaMark];
  area.opens = holdsCharacter(area.texts[2], kOpening);
  area.closes = holdsCharacter(area.texts[2], kClosing);
  return takeAreaRow(reader, code, area);
}

bool takePlainAreaRow(PostalReader& reader, const AreaRow& area) {
  int32_t code = 0;
  return readCode(reader, area.codeField, kAreaCode, code) && takeAreaRow(reader, code, area);
}

bool takeKind(PostalReader& reader, std::string_view row, bool split) {
  reader.kind = split ? kindOf(row, reader.fields.count) : PostalKind::none;
  if (reader.kind == PostalKind::none) return fail(reader, RowFault::unknownKind);
  if (reader.kind != PostalKind::areaInUtf8) return true;
  return hasUtf8Converter() ? true : fail(reader, RowFault::noConverter);
}

}  // namespace

int32_t fieldCountOf(PostalKind kind) {
  return kind == PostalKind::office ? kOfficeFields : static_cast<int32_t>(kAreaFields);
}

bool readPostalRow(PostalReader& reader, std::string_view row) {
  if (++reader.row == 1 && row.starts_with(kByteOrderMark))
    row.remove_prefix(kByteOrderMark.size());
  if (AreaRow area; reader.kind == PostalKind::area && readPlainAreaRow(row, area))
    return takePlainAreaRow(reader, area);
  const bool split = splitCsvRow(row, reader.fields);
  if (reader.row == 1 && !takeKind(reader, row, split)) return false;
  if (!split) return fail(reader, RowFault::quoting, reader.fields.badQuote);
  if (reader.fields.count != static_cast<size_t>(fieldCountOf(reader.kind))) {
    reader.fault.count = static_cast<int32_t>(reader.fields.count);
    return fail(reader, RowFault::fieldCount);
  }
  return reader.kind == PostalKind::office ? readOfficeRow(reader) : readAreaRow(reader);
}

void clearReadyRecords(PostalReader& reader) {
  reader.readyRecords = 0;
  reader.textChunk = 0;
  reader.textUsed = 0;
}

void finishPostalRows(PostalReader& reader) {
  if (reader.joining) completeJoined(reader);
}

std::string_view townOfEntry(std::string_view town) {
  // 以下に掲載がない場合, の次に番地がくる場合, 一円
  constexpr std::string_view kNotListed =
      "\x88\xC8\x89\xBA\x82\xC9\x8C\x66\x8D\xDA\x82\xAA\x82\xC8\x82\xA2\x8F\xEA\x8D\x87";
  constexpr std::string_view kNumbersFollow =
      "\x82\xCC\x8E\x9F\x82\xC9\x94\xD4\x92\x6E\x82\xAA\x82\xAD\x82\xE9\x8F\xEA\x8D\x87";
  constexpr std::string_view kWhole = "\x88\xEA\x89\x7E";
  // Each ends with 合 or 円: nearly every town is told apart by its last
  // two bytes alone.
  const auto endsLike = [&](std::string_view text) {
    return town.size() >= 2 && town[town.size() - 1] == text.back() &&
           town[town.size() - 2] == text[text.size() - 2];
  };
  static_assert(kNotListed.ends_with(kNumbersFollow.substr(kNumbersFollow.size() - 2)));
  if (!endsLike(kNotListed) && !endsLike(kWhole)) return town;
  if (town == kNotListed || endsWithCharacters(town, kNumbersFollow)) return {};
  if (town != kWhole && endsWithCharacters(town, kWhole)) return {};
  return town;
}

}  // namespace telvorin
