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
  bool ended = false;
};

void openPostalSource(PostalSource& source, std::string_view path);
// Reads rows until records are ready (readyRecordsOf the reader), a few
// hundred of them, after those of the last call, whose texts it takes; to
// the end where the reader sends its records to entries. False once the
// file has ended, or at a fault (source.reader.fault).
bool readPostalRecords(PostalSource& source);
void closePostalSource(PostalSource& source);

}  // namespace telvorin
