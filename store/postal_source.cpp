/*
 * Feeds the lines of a stream to the postal reader in batches, until the input ends or a row is
 * refused.
 */
#include "store/postal_source.h"

namespace telvorin {

void openPostalSource(PostalSource& source, std::string_view path) {
  openStreamInput(source.input, path);
}

bool readPostalRecords(PostalSource& source) {
  // Many records a call: a full file has a hundred thousand.
  constexpr size_t kRecordsACall = 256;
  clearReadyRecords(source.reader);
  if (source.ended) return false;
  std::string_view row;
  while (source.reader.readyRecords < kRecordsACall) {
    if (!readStreamLine(source.input, row)) {
      // Still returns true, so that what the reader finishes here reaches the caller; the next
      // call returns false.
      finishPostalRows(source.reader);
      source.ended = true;
      break;
    }
    if (!readPostalRow(source.reader, row)) return false;
  }
  return true;
}

void closePostalSource(PostalSource& source) {
  closeStreamInput(source.input);
}

}  // namespace telvorin
