// The program's own files as they stood in the current directory at start.
// Every later question whether one of them exists is a lookup here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "services/run_time_error.h"

namespace telvorin {

inline constexpr int kNameSlots = 1166;  // whole 12-byte slots in 14,002 bytes
inline constexpr int kNameLength = 12;   // an 8.3 name: 8, a dot, 3

struct NameTable {
  // A 12-byte name fills its slot; a shorter one ends with a NUL.
  std::array<std::array<char, kNameLength>, kNameSlots> slots{};
  int16_t lastIndex = -1;  // the last slot in use; -1 when none is
};

// Fills the table from the current directory. A directory that cannot be
// read is a run-time error: an empty table would pass for a missing store.
void scanDirectory(NameTable& table, Where where = Where::current());
// The names the program itself ever looks up: its block, index, text and
// backup files and the prefix text files 001 to 999; 1,003 of them.
bool isOwnFileName(std::string_view name);
// The name in a slot in use, 0 to lastIndex.
std::string_view nameAt(const NameTable& table, int index);
// Whether the 12 bytes of name equal a slot in use.
bool hasName(const NameTable& table, std::string_view name);

}  // namespace telvorin
