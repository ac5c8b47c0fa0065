// Why an update was refused, for the driver to show on the screen and on
// standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/text_line.h"

namespace telvorin {

enum class RefusalReason : uint8_t {
  badLine,           // a line that would corrupt the store: fault and lineNumber
  changedWhileRead,  // the file was saved while it was read
  // TELVORIN.TXT beside prefix text files: the update reads one kind only,
  // and whichever it read, the other would put old lines back later.
  bothKinds,
  // The bytes past the last whole block of the block file, which the new
  // store would lose: strayBytes.
  partBlock,
  // A character of a UTF-8 file with no Shift-JIS form: lineNumber, column
  // and character.
  unconvertible,
  // UTF-8 lines beside lines that are not valid UTF-8 (Shift-JIS ones): the
  // file has no one encoding to read it by. lineNumber is the first UTF-8
  // line, otherLineNumber the first of the others.
  mixedEncoding,
  // A UTF-8 file on a system without the converter to Shift-JIS.
  noConverter,
};

// Why an update was refused.
struct UpdateRefusal {
  RefusalReason reason = RefusalReason::badLine;
  std::string fileName;
  int32_t strayBytes = 0;
  LineFault fault = LineFault::none;
  int32_t lineNumber = 0;       // from 1
  int32_t otherLineNumber = 0;  // from 1
  int32_t column = 0;           // in characters, from 1
  char32_t character = 0;
  std::string lineWritten = {};               // a user's line refused by form, as in its file
  CodeFieldRead codeField = {};               // as the number rules read it (readCodeFieldOf)
  std::vector<std::string> prefixFiles = {};  // beside TELVORIN.TXT, in order
};

}  // namespace telvorin
