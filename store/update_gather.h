// The entries an update packs, in the order it packs them, read once by its
// rules from the text files present and the store:
//
//   TELVORIN.TXT alone, or
//   prefix by prefix, 1 to 999, each from its text file or carried over
//   from the store
//
// The gather decides every refusal of what it reads (a line's form, order,
// size and encoding, a file saved while it was read), so that the update,
// which packs what it hands out, and the comparison of --diff and --check,
// which compares it with the store, never disagree.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/text.h"
#include "store/block_store.h"
#include "store/common_entry.h"
#include "store/export.h"
#include "store/own_files.h"
#include "store/progress.h"
#include "store/update_refusal.h"
#include "store/user_text_file.h"

namespace telvorin {

enum class GatherStep {
  // The gathering of piece.prefix begins: every entry of a lower prefix has
  // been handed out, and nothing of the gather reads file #1 until the next
  // step.
  prefix,
  entry,  // one entry, piece.words and piece.text, good until the next step
  // Entries of piece.prefix read from a text file, packed as the block file
  // stores them, piece.run, good until the next step.
  entries,
  storedRun,  // entries of piece.prefix as the store holds them, piece.run
  end,        // every entry handed out; the user's files read in filesRead
  refused,    // the refusal noted; every file the gather opened is closed
};

struct GatheredPiece {
  int16_t prefix = 0;
  EntryWords words;
  std::string_view text;
  StoredRun run;
};

enum class GatherSource { nextPrefix, userFile, storedRuns, storedLines, done };

// Where the gather is; read only filesRead and refusal.
struct Gather {
  const BlockStore* store = nullptr;
  Progress* progress = nullptr;
  bool fullText = false;
  std::vector<bool> hasTextFile;  // of prefix k at index k
  GatherSource source = GatherSource::nextPrefix;
  int16_t prefix = 0;      // announced last
  int16_t lastPrefix = 0;  // of the entry handed out last, 0 before the first
  UserTextReader reader;
  // An entry of TELVORIN.TXT waiting for the steps of the prefixes up to its own.
  bool holding = false;
  UserEntry held;
  PackedEntries common;  // handed out at once
  PrefixWalk walk;
  StoredRun run;
  size_t linesFrom = 0;  // of the run, the first entry to go through its line
  bool toLines = false;  // the rest of the walk goes through its lines next
  Text spill;
  int32_t lineNumber = 0;  // of the carried-over prefix's lines
  std::vector<ReadTextFile> filesRead;
  UpdateRefusal refusal;
};

// The store is open as #1; TELVORIN.TXT when names lists it, else the prefix
// text files listed.
void beginGather(Gather& gather, const BlockStore& store, Progress& progress,
                 const OwnFiles& names);
GatherStep nextGathered(Gather& gather, GatheredPiece& piece);

}  // namespace telvorin
