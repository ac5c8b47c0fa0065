// Text export: entries of chosen prefixes as editable text lines,
//
//   "565-0871,text" CR LF     prefix, "-", suffix, ",", text as stored
//   "007     ,text" CR LF     an entry without suffix
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "store/block_store.h"

namespace telvorin {

// "TELVORIN." and the prefix as three digits: TELVORIN.007.
std::string prefixFileName(int16_t prefix);

// A stored entry as the walk of its prefix finds it; the text lies in the
// block buffer of file #1 and is good until the walk goes on.
struct StoredEntry {
  int16_t prefix = 0;
  uint16_t suffixWord = 0;
  std::string_view text;
};

// The walk over the entries of prefix k in file #1, in the order exportPrefix
// writes them, reading the same blocks and showing their numbers. Nothing
// else reads file #1 while it goes on.
struct PrefixWalk {
  int16_t k = 0;
  int block = 0;    // the block read last, 0 before the first
  size_t next = 0;  // the place in that block's entries to look at next
  bool ended = false;
};

// The next entry of the walk; false after the last. A text that runs to the
// end of its block (a block without terminator) raises 5.
bool nextStoredEntry(const BlockStore& store, Screen& screen, PrefixWalk& walk, StoredEntry& entry);
// Writes the text line of the entry to file #2.
void writeTextLine(const StoredEntry& entry);
// Writes the text lines of every entry of prefix k in file #1 to file #2.
void exportPrefix(const BlockStore& store, Screen& screen, int16_t k);
// Every prefix 1 to 999 into TELVORIN.TXT (left open as file #2).
void exportAll(const BlockStore& store, Screen& screen);
// Each item of the comma-separated selection into its own prefix text file.
void exportList(const BlockStore& store, Screen& screen, std::string_view selection);

}  // namespace telvorin
