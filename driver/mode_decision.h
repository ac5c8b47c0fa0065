// What a run does, decided once from the command tail and the text files
// that stood in the directory at start.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/name_table.h"
#include "services/text.h"

namespace telvorin {

enum class RunChoice {
  usage,            // "?" anywhere: the usage text, one key, end
  missingDataFile,  // no TELVORIN.DAT: bell, message, finish
  exportPrompt,     // ask which prefixes to export
  fullExport,       // every prefix into TELVORIN.TXT
  listExport,       // each prefix of the selection into its own file
  update,           // the update job at once
  updatePrompt,     // ask whether to update, export instead, or end
};

struct RunPlan {
  RunChoice choice;
  // The command tail as the export side takes it: dropped (empty) when no
  // text file was found for an update side.
  Text commandTail;
};

bool hasTextFiles(int16_t lastIndex, const NameTable& names);
RunPlan planRun(const Text& commandTail, int16_t lastIndex, const NameTable& names);
// What the export side does with a command tail, at the start or after the
// update prompt's Space.
RunChoice exportSideChoice(const Text& commandTail);

}  // namespace telvorin
