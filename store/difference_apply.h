// Japan Post's monthly changes applied to the entries of one prefix. A
// record is deleted by the entry --import makes of it, matched on its code
// and text; an added one goes after the entries of its code, or, for a new
// code, before the first larger code of the prefix.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/text_line.h"

namespace telvorin {

// A record of a difference file: the entry it makes, and where it stands.
struct DifferenceEntry {
  int32_t code = 0;
  std::string text;
  int32_t file = 0;  // of the files given, from 0
  int32_t row = 0;
};

// An entry of the prefix as the store holds it.
struct PrefixEntry {
  uint16_t suffixWord = 0;
  std::string text;
  bool operator==(const PrefixEntry&) const = default;
};

inline int16_t prefixOfCode(int32_t code) {
  return entryWordsOfCode(code).prefix;
}

// Drops each deletion that an addition of the same entry cancels, one for
// one: a record re-issued with other marks only. Gives how many.
int32_t cancelReissued(std::vector<DifferenceEntry>& deletions,
                       std::vector<DifferenceEntry>& additions);

// Whether the entries show the changes made already: none of the deletions
// is there, and each addition is there as often as the changes add it.
bool showsChanges(const std::vector<PrefixEntry>& entries,
                  std::span<const DifferenceEntry> deletions,
                  std::span<const DifferenceEntry> additions);

// Removes one entry for each deletion, the first that matches; the
// deletions that match none go to missing. Then places the additions.
void applyChanges(std::vector<PrefixEntry>& entries, std::span<const DifferenceEntry> deletions,
                  std::span<const DifferenceEntry> additions,
                  std::vector<const DifferenceEntry*>& missing);

}  // namespace telvorin
