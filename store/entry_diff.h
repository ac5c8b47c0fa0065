// The shortest edit from one sequence of entries to another (Myers' greedy
// walk), for showing what an update changes within a prefix.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "store/block_format.h"

namespace telvorin {

// An entry as a block file stores it: its words and text bytes, which lie
// elsewhere.
struct StoredEntry {
  EntryWords words;
  std::string_view text;
  bool operator==(const StoredEntry& other) const {
    return words.prefix == other.words.prefix && words.suffixWord == other.words.suffixWord &&
           text == other.text;
  }
};

struct EntryEdit {
  bool added = false;  // else removed
  size_t index = 0;    // in the sequence it comes from or goes from
};

// Removals from before and additions from after, in order: each removal
// before the additions at its place. Past this many edits the middle that
// differs is given as removed and added whole.
inline constexpr size_t kMostTracedEdits = 2000;
std::vector<EntryEdit> diffEntries(const std::vector<StoredEntry>& before,
                                   const std::vector<StoredEntry>& after);

}  // namespace telvorin
