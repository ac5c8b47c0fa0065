// The text lines of an export in UTF-8, and what refuses it: an entry whose
// text would not come back from UTF-8 as it is stored, or a file the update
// would not read back as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/utf8_form.h"
#include "store/export.h"

namespace telvorin {

// An export in UTF-8 as it goes from file to file.
struct Utf8Export {
  std::optional<Utf8Form> form;
  ExportRefusal refusal;
  // The file being written, and what its lines hold so far.
  std::string fileName;
  int32_t lines = 0;
  bool nonAscii = false;
  bool longSequence = false;
};

// Opens the converters; false, with the refusal noted, where the system
// lacks them.
bool beginUtf8Export(Utf8Export& utf8);
// Closes them; a refused export then leaves nothing written: every file it
// made goes, and no file of the user's is replaced.
ExportRefusal endUtf8Export(Utf8Export& utf8);

void beginUtf8File(Utf8Export& utf8, std::string_view name);
// A file whose characters all take two UTF-8 bytes or one, and some two,
// refuses the export: the update takes such a file for Shift-JIS.
void endUtf8File(Utf8Export& utf8);

// The lines of the run's entries, of prefix k, in UTF-8 to file #2, each
// ended by LF.
void writeUtf8RunLines(Utf8Export& utf8, const StoredRun& run, int16_t k);

}  // namespace telvorin
