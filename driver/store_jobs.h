// The store's jobs as the run shows them: the wait while the index is
// rebuilt, and what a refused or a completed update tells the user.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "services/files.h"
#include "store/block_store.h"
#include "store/own_files.h"
#include "store/update.h"
#include "store/utf8_export.h"

namespace telvorin {

// Opens the block file as file #1 and brings its index into memory: from
// the index file, or rebuilt from the blocks when the own files lack it or
// it does not match them, with "Just a minute!" on the screen; a mismatch
// leaves its plain line for the end of the run. An index file the run
// replaces before it reads a block (indexReplaced) is neither loaded nor
// checked: the check would read every block of the store.
void openBlockStore(BlockStore& store, Screen& screen, const OwnFiles& names,
                    bool indexReplaced = false);

// Rows 12 and 13 of the window name the file, the line and the reason, and
// the plain line for standard error is left for the end of the run.
void showRefusal(Screen& screen, const UpdateRefusal& refusal);
// The same for a refused UTF-8 export, which wrote nothing.
void showExportRefusal(Screen& screen, const ExportRefusal& refusal);

// One line on standard error for each text file kept by a completed update.
void reportKeptFiles(const std::vector<KeptFile>& keptFiles);
// One line on standard error for each file that an export replaced and kept
// under its second name.
void reportKeptOldVersions(const std::vector<KeptOldVersion>& keptVersions);
// One line on standard error for each part of the store that a completed
// update left with fewer than half of what it had.
void reportShrunkParts(const std::vector<ShrunkPart>& parts);

}  // namespace telvorin
