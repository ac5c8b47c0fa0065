// The update: packs the text files back into a new block file and index file.
#pragma once

#include <cstdint>

#include "console/name_table.h"
#include "console/screen.h"
#include "store/block_store.h"

namespace telvorin {

enum class UpdateOutcome {
  done,
  refused,  // a line that would corrupt the store; nothing was changed
};

// Packs TELVORIN.TXT, or else the prefix text files (exporting from the
// backup every prefix that has none), into a new TELVORIN.DAT and
// TELVORIN.CTR. The store described by `store` stays in place until the new
// one is complete and on disk.
UpdateOutcome updateStore(const BlockStore& store, Screen& screen, int16_t lastIndex,
                          const NameTable& names);

}  // namespace telvorin
