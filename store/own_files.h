// The program's own files as they stood in the current directory at start.
// Every later question whether one of them exists is a lookup here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/places.h"
#include "services/run_time_error.h"

namespace telvorin {

inline constexpr int kNameSlots = 1166;  // whole 12-byte slots in 14,002 bytes
inline constexpr int kNameLength = 12;   // an 8.3 name: 8, a dot, 3
// What each of the program's file names begins with.
inline constexpr std::string_view kOwnStem = "TELVORIN.";

struct OwnFiles {
  // A 12-byte name fills its slot; a shorter one ends with a NUL.
  std::array<std::array<char, kNameLength>, kNameSlots> slots{};
  int16_t lastIndex = -1;  // the last slot in use; -1 when none is
};

// Fills the table from the current directory. A directory that cannot be
// read is a run-time error: an empty table would pass for a missing store.
void scanOwnFiles(OwnFiles& table, Where where = Where::current());
// The same scan, also giving the other names that begin with kOwnStem:
// longer ones (what a run that did not finish leaves) and any beyond the
// slots.
void scanOwnFiles(OwnFiles& table, std::vector<std::string>& unlisted,
                  Where where = Where::current());
// The names the program itself ever looks up: its block, index, text and
// backup files and the prefix text files 001 to 999; 1,003 of them.
bool isOwnFileName(std::string_view name);
// The user's text files among them: TELVORIN.TXT and the prefix text files.
bool isTextFileName(std::string_view name);
// The prefix a prefix text file's name gives (TELVORIN.007: 7); 0 for any
// other name.
int16_t prefixOfFileName(std::string_view name);
// "TELVORIN." and the prefix as three digits: TELVORIN.007.
std::string prefixFileName(int16_t prefix);
// The name in a slot in use, 0 to lastIndex.
std::string_view nameAt(const OwnFiles& table, int index);
// The walk over the program's own files in the table, in its order; the one
// walk over it, copying nothing.
struct OwnFileWalk {
  const OwnFiles& table;
  int index = 0;  // the slot to look at next
};
// The next own file's name; false after the last.
bool nextOwnFile(OwnFileWalk& walk, std::string_view& name);
// The prefixes 1 to 999 whose text files the table lists, ascending.
std::vector<int16_t> textFilePrefixes(const OwnFiles& table);
// Every name the scan found that begins with kOwnStem, in byte order.
std::vector<std::string> namesWithOwnStem(const OwnFiles& table,
                                          const std::vector<std::string>& unlisted);
// Whether the 12 bytes of name equal a slot in use.
bool hasName(const OwnFiles& table, std::string_view name);
// Whether the name stands for a regular file now, a link followed: what a
// scan would list, asked of the one name, for a run that needs no table.
bool isOwnFilePresent(std::string_view name);
// isOwnFilePresent, and where the name leads (placeOf) when it is: one look
// where the name is the file itself.
std::optional<Place> placeOfPresentOwnFile(std::string_view name);

}  // namespace telvorin
