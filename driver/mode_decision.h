// What a run does, decided once from the command tail and the text files
// that stood in the directory at start.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/text.h"
#include "store/own_files.h"

namespace telvorin {

enum class RunChoice {
  exportPrompt,  // ask which prefixes to export
  fullExport,    // every prefix into TELVORIN.TXT
  listExport,    // each prefix of the selection into its own file
  update,        // the update job at once
  updatePrompt,  // ask whether to update, export instead, or end
};

struct RunPlan {
  RunChoice choice;
  // The command tail as the export side takes it: dropped (empty) when no
  // text file was found for an update side.
  Text commandTail;
};

bool hasTextFiles(const OwnFiles& names);
// The mode decision, made once the block file is open: reading a number from
// the tail can raise, and a missing index is rebuilt before that.
RunPlan planRun(const Text& commandTail, const OwnFiles& names);
// Whether the tail decides, without reading a number from it, an update
// from TELVORIN.TXT, which replaces the index and reads none of the old
// blocks: text files are there, it asks for the update, and it begins with
// a letter that begins no number, so that planRun chooses that update
// without raising.
bool decidesFullTextUpdate(const Text& commandTail, const OwnFiles& names);
// What the export side does with a command tail, at the start or after the
// update prompt's Space.
RunChoice exportSideChoice(const Text& commandTail);

}  // namespace telvorin
