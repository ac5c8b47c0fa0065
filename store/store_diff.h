// What an update would change in the store, or what sets another block file
// apart from it, entry by entry and prefix by prefix, with no file changed.
// The text files are read by the update's own rules (user_text_file.h), and
// a line the update would refuse refuses the comparison in the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/name_table.h"
#include "console/progress.h"
#include "services/places.h"
#include "store/block_store.h"
#include "store/entry_diff.h"
#include "store/update_refusal.h"

namespace telvorin {

struct DiffLine {
  bool added = false;  // else removed
  std::string line;    // the entry's text line, without line end (Shift-JIS)
};

struct PrefixDiff {
  int16_t prefix = 0;
  std::vector<DiffLine> lines;
};

struct StoreDiff {
  bool refused = false;
  UpdateRefusal refusal;  // of a refused comparison
  // The run-time error the update would stop with first (58 for a backup
  // left by an earlier run, 5 for a store of no entries), and its file; 0
  // when none.
  int stopNumber = 0;
  std::string stopFile;
  // A block file named to compare with that is none: its length, where that
  // is no whole number of blocks, or else the first finding of the block
  // check that fails it; nothing is compared then.
  int32_t otherLength = 0;
  std::string otherFinding;
  std::vector<PrefixDiff> prefixes;  // ascending, each with a change
  int32_t added = 0;
  int32_t removed = 0;
};

// From the store open as #1 to what the update would pack from the text
// files present.
StoreDiff diffUpdate(const BlockStore& store, Progress& progress, const NameTable& names);
// From the block file at other to the store: closes the store's file #1,
// and reads other, from its blocks alone, under the same number; a file
// that is no whole number of blocks, or whose blocks fail the block check
// (store_check.h), is compared with nothing.
StoreDiff diffBlockFiles(const BlockStore& store, Progress& progress, const Place& other);

// The text line the export writes for the entry, without its line end.
std::string entryLineOf(const StoredEntry& entry);

}  // namespace telvorin
