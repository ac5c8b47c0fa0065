// One of Japan Post's files read record by record, from a path or from
// standard input ("-"), with what its marks say of it as a whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/stream_input.h"
#include "store/postal_record.h"

namespace telvorin {

struct PostalSource {
  StreamInput input;
  PostalReader reader;
  // The first record marked as in a full file (0), and as a deletion; 0
  // while there is none.
  int32_t firstFullRow = 0;
  int32_t firstDeletionRow = 0;
};

void openPostalSource(PostalSource& source, std::string_view path);
// Reads rows until records are complete (readyRecordsOf the reader), after
// those of the last call. False at the end of the file, or at a fault
// (source.reader.fault).
bool readPostalRecords(PostalSource& source);
void closePostalSource(PostalSource& source);

}  // namespace telvorin
