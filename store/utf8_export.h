// The export in UTF-8, for a UTF-8 editor: the text lines of export.h with
// their texts converted (utf8_form.h) and LF line ends, no byte order mark.
// It is refused where the update would not give the store back byte for
// byte: an entry whose text would not come back from UTF-8 as it is
// stored, or a file the update would not read as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/block_store.h"
#include "store/progress.h"

namespace telvorin {

// The encoding of the text files an export writes.
enum class TextForm : uint8_t {
  shiftJis,  // the stored bytes, CR LF line ends
  utf8,
};

enum class ExportFault : uint8_t {
  none,
  noConverter,    // the system lacks a converter between CP932 and UTF-8
  notShiftJis,    // an entry's text holds bytes that are no CP932 character
  changedByUtf8,  // an entry's text holds a character UTF-8 gives back as another code
  // A file whose characters all take two UTF-8 bytes or one, and some two
  // (Greek, Cyrillic): the update would take it for Shift-JIS.
  readAsShiftJis,
};

// Why a UTF-8 export wrote nothing: the first entry or file found, and the
// number of entries in all that cannot go into UTF-8.
struct ExportRefusal {
  ExportFault fault = ExportFault::none;
  std::string fileName = {};
  int32_t lineNumber = 0;      // from 1
  std::string codeField = {};  // of the entry: "565-0871"
  int32_t column = 0;          // of the character in the line, from 1
  uint16_t code = 0;           // its bytes, the lead byte high
  uint16_t backAs = 0;         // what UTF-8 gives back for it
  int32_t entries = 0;
};

// exportAll and exportList in UTF-8. A refused export leaves nothing
// written: every file it made goes, and no file of the user's is replaced.
ExportRefusal exportAllInUtf8(const BlockStore& store, Progress& progress);
ExportRefusal exportListInUtf8(const BlockStore& store, Progress& progress,
                               std::string_view selection);

}  // namespace telvorin
