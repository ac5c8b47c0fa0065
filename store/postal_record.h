// Japan Post's postal-code files, read row by row into records, each with
// the entry the store takes for it (a code and a text in CP932):
//
//   kind          fields  characters  code  text                       mark
//   KEN_ALL       15      Shift-JIS   3     7, 8, 9                    14: 2 deletes
//   utf_ken_all   15      UTF-8       3     7, 8, 9                    14: 2 deletes
//   JIGYOSYO      13      CP932       8     4, 5, 6, 7, then （3）     13: 5 deletes
//
// A mark of 0 is a row of a full file; any other a change. In KEN_ALL a
// record too long for one row goes on in the next rows of its code: its town
// opens a full-width parenthesis and does not close it, and the row that
// closes it is the record's last. utf_ken_all has one record a row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/utf8_text.h"
#include "store/csv_row.h"
#include "store/postal_import.h"

namespace telvorin {

enum class PostalKind : uint8_t { none, area, areaInUtf8, office };

enum class RecordMark : uint8_t { none, change, deletion };

struct PostalRecord {
  int32_t code = 0;  // the seven digits as a number
  // In the reader's room for texts: good until clearReadyRecords.
  std::string_view text;
  RecordMark mark = RecordMark::none;
  int32_t row = 0;   // the first, from 1
  int32_t rows = 0;  // more than 1 for a record joined from split rows
};

enum class RowFault : uint8_t {
  none,
  unknownKind,  // the first row is none of the kinds'
  fieldCount,   // count is the row's fields
  quoting,      // a quote inside the field
  code,         // shown: the field's bytes
  notUtf8,      // in a UTF-8 file
  noCp932Form,  // character, at column
  notShiftJis,  // shown: the code at column, or a control byte
  tooLong,      // count is the bytes of the entry's text
  noConverter,  // the system has no converter from UTF-8 to CP932
};

struct PostalFault {
  RowFault fault = RowFault::none;
  int32_t row = 0;
  int32_t field = 0;  // from 1
  int32_t count = 0;
  std::string shown = {};
  int32_t column = 0;  // in characters, from 1
  char32_t character = 0;
};

struct PostalReader {
  PostalKind kind = PostalKind::none;
  int32_t row = 0;  // the last row read
  // The record whose town has not closed yet, with its text apart: the
  // prefecture and city, and the town.
  bool joining = false;
  PostalRecord joined;
  std::string joinedHead;
  std::string town;
  // Where complete records go: where it is set, straight into the entries
  // an import gathers, each text copied once; else the first readyRecords
  // of records, in the order of the file, for the caller to take.
  ImportedEntries* entries = nullptr;
  std::vector<PostalRecord> records;
  size_t readyRecords = 0;
  // The texts of the records, back to back in chunks that never move;
  // textChunk and textUsed say where the next goes.
  std::vector<std::unique_ptr<char[]>> texts;
  size_t textChunk = 0;
  size_t textUsed = 0;
  int32_t joinedRecords = 0;
  // The first record marked as in a full file (0), and as a deletion; 0
  // while there is none.
  int32_t firstFullRow = 0;
  int32_t firstDeletionRow = 0;
  PostalFault fault;
  CsvFields fields;
  std::string converted[3];
};

inline std::span<PostalRecord> readyRecordsOf(PostalReader& reader) {
  return {reader.records.data(), reader.readyRecords};
}
// The ready records are taken: the room of their texts is used again.
void clearReadyRecords(PostalReader& reader);

// The number of fields of each kind.
int32_t fieldCountOf(PostalKind kind);
// Reads the next row; the records it completes go where the reader sends
// them. The first row tells the kind (a UTF-8 byte order mark before it is
// taken off). False at a fault, which the reader then holds.
bool readPostalRow(PostalReader& reader, std::string_view row);
// After the last row: the record still being joined is complete.
void finishPostalRows(PostalReader& reader);

// The town as an entry holds it: empty for the texts that name no town.
std::string_view townOfEntry(std::string_view town);

}  // namespace telvorin
