#include "store/postal_source.h"

namespace telvorin {

namespace {

void noteMarks(PostalSource& source) {
  for (const PostalRecord& record : readyRecordsOf(source.reader)) {
    if (record.mark == RecordMark::none && source.firstFullRow == 0)
      source.firstFullRow = record.row;
    if (record.mark == RecordMark::deletion && source.firstDeletionRow == 0)
      source.firstDeletionRow = record.row;
  }
}

}  // namespace

void openPostalSource(PostalSource& source, std::string_view path) {
  openStreamInput(source.input, path);
}

bool readPostalRecords(PostalSource& source) {
  source.reader.readyRecords = 0;
  std::string_view row;
  while (source.reader.readyRecords == 0) {
    if (!readStreamLine(source.input, row)) {
      finishPostalRows(source.reader);
      break;
    }
    if (!readPostalRow(source.reader, row)) return false;
  }
  noteMarks(source);
  return source.reader.readyRecords != 0;
}

void closePostalSource(PostalSource& source) {
  closeStreamInput(source.input);
}

}  // namespace telvorin
