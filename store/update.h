// The update: packs the text files back into a new block file and index file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/name_table.h"
#include "console/progress.h"
#include "store/block_store.h"
#include "store/text_line.h"

namespace telvorin {

enum class UpdateOutcome {
  done,
  // A line that would corrupt the store, a text file saved while it was
  // read, a UTF-8 text file that cannot be converted, both kinds of text
  // file present, or a block file that ends with a part block; nothing was
  // changed.
  refused,
};

// A text file read goes to its name followed by this (never listed in the
// name table) to be checked, and is removed from there.
inline constexpr std::string_view kRemovedSuffix = ".gone";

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
  std::vector<std::string> prefixFiles = {};  // beside TELVORIN.TXT, in order
};

// A text file that changed after it was read, kept by a completed update.
struct KeptFile {
  std::string name;
  // Where a new file took its name meanwhile: the name it is kept under.
  std::string keptAs;
};

struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::done;
  UpdateRefusal refusal;            // of a refused update
  std::vector<KeptFile> keptFiles;  // by a completed update
};

// Packs TELVORIN.TXT, or else (never both present) the prefix text files (exporting from the
// backup every prefix that has none), into a new TELVORIN.DAT and
// TELVORIN.CTR. The store described by `store` stays in place until the new
// one is complete and on disk. The text files read are removed then, but a
// file that is no longer as it was read is kept, and named in the result.
UpdateResult updateStore(const BlockStore& store, Progress& progress, const NameTable& names);

}  // namespace telvorin
