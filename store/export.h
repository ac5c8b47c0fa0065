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

// Writes the text lines of every entry of prefix k in file #1 to file #2.
void exportPrefix(const BlockStore& store, Screen& screen, int16_t k);
// Every prefix 1 to 999 into TELVORIN.TXT (left open as file #2).
void exportAll(const BlockStore& store, Screen& screen);
// Each item of the comma-separated selection into its own prefix text file.
void exportList(const BlockStore& store, Screen& screen, std::string_view selection);

}  // namespace telvorin
