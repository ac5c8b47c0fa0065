// The update: packs the text files back into a new block file and index file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/name_table.h"
#include "console/progress.h"
#include "store/block_store.h"
#include "store/text_line.h"
#include "store/update_refusal.h"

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

// A text file that changed after it was read, kept by a completed update.
struct KeptFile {
  std::string name;
  // Where a new file took its name meanwhile: the name it is kept under.
  std::string keptAs;
};

// A part of the store that a completed update left with fewer than half of
// what it had: the whole store, counted in blocks, or the entries of the
// prefix of a prefix text file.
struct ShrunkPart {
  std::string fileName;  // the text file it was packed from
  int16_t prefix = 0;    // 0 for the whole store
  int32_t before = 0;
  int32_t after = 0;
};

struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::done;
  UpdateRefusal refusal;                // of a refused update
  std::vector<KeptFile> keptFiles;      // by a completed update
  std::vector<ShrunkPart> shrunkParts;  // by a completed update
};

// Packs TELVORIN.TXT, or else (never both present) the prefix text files (exporting from the
// backup every prefix that has none), into a new TELVORIN.DAT and
// TELVORIN.CTR. The store described by `store` stays in place until the new
// one is complete and on disk. The text files read are removed then, but a
// file that is no longer as it was read is kept, and named in the result.
UpdateResult updateStore(const BlockStore& store, Progress& progress, const NameTable& names);
// Whether the update has text files to pack; without, it has nothing to do.
bool hasUserTextFile(const NameTable& names);
// Stops the run as the update stops before its first change (75, 58), for
// a run that foresees it: the same names looked at by the same rules.
void checkNamesBeforeUpdate(const NameTable& names, Where where = Where::current());
// What refuses the update before it reads a line: a block file that ends
// with a part block, or TELVORIN.TXT beside prefix text files.
std::optional<UpdateRefusal> refusalBeforeLines(const BlockStore& store, const NameTable& names);

}  // namespace telvorin
