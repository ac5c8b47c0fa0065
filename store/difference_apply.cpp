/*
 * Edits the entries of one prefix by lists of deletions and additions. Deletions and additions
 * that cancel each other can be dropped first; the entries can then be tested for already showing
 * the changes, or be changed in place. Matching goes by suffix word and text and leaves the prefix
 * unchecked, so entries and changes must belong to the same prefix.
 */
#include "store/difference_apply.h"

#include <algorithm>

namespace telvorin {

namespace {

bool makes(const DifferenceEntry& change, const PrefixEntry& entry) {
  return entry.suffixWord == entryWordsOfCode(change.code).suffixWord && entry.text == change.text;
}

// The order of codes within the prefix; an entry without suffix comes first.
int32_t suffixOrder(uint16_t suffixWord) {
  // A stored word is the complement of its suffix, so comparing the words themselves would reverse
  // the order; -1 is below every suffix, 0000 included.
  return suffixWord == 0 ? -1 : complementSuffix(suffixWord);
}

// The search for the same suffix runs from the back, to land after its last entry even where the
// entries are out of order.
size_t placeFor(const std::vector<PrefixEntry>& entries, int32_t suffix) {
  for (size_t at = entries.size(); at > 0; --at) {
    if (suffixOrder(entries[at - 1].suffixWord) == suffix) return at;
  }
  for (size_t at = 0; at < entries.size(); ++at) {
    if (suffixOrder(entries[at].suffixWord) > suffix) return at;
  }
  return entries.size();
}

}  // namespace

int32_t cancelReissued(std::vector<DifferenceEntry>& deletions,
                       std::vector<DifferenceEntry>& additions) {
  std::vector<bool> added(additions.size(), false);
  int32_t cancelled = 0;
  std::erase_if(deletions, [&](const DifferenceEntry& deletion) {
    for (size_t i = 0; i < additions.size(); ++i) {
      if (added[i] || additions[i].code != deletion.code || additions[i].text != deletion.text)
        continue;
      // A used addition is only flagged, so that it cancels no second deletion and the indexes
      // hold until all deletions are judged.
      added[i] = true;
      ++cancelled;
      return true;
    }
    return false;
  });
  size_t next = 0;
  // The counter is captured by reference and steps once for each addition, which keeps it level
  // with the flags.
  std::erase_if(additions, [&](const DifferenceEntry&) { return added[next++]; });
  return cancelled;
}

bool showsChanges(const std::vector<PrefixEntry>& entries,
                  std::span<const DifferenceEntry> deletions,
                  std::span<const DifferenceEntry> additions) {
  const auto countOf = [&](const DifferenceEntry& change) {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const PrefixEntry& entry) { return makes(change, entry); });
  };
  const auto sameEntry = [](const DifferenceEntry& a, const DifferenceEntry& b) {
    return a.code == b.code && a.text == b.text;
  };
  for (const DifferenceEntry& deletion : deletions) {
    // An entry both deleted and added can never pass: if present it fails here, if absent it fails
    // below. Such pairs have to be cancelled beforehand.
    if (countOf(deletion) != 0) return false;
  }
  for (const DifferenceEntry& addition : additions) {
    const auto added =
        std::count_if(additions.begin(), additions.end(),
                      [&](const DifferenceEntry& other) { return sameEntry(addition, other); });
    if (countOf(addition) < added) return false;
  }
  return true;
}

void applyChanges(std::vector<PrefixEntry>& entries, std::span<const DifferenceEntry> deletions,
                  std::span<const DifferenceEntry> additions,
                  std::vector<const DifferenceEntry*>& missing) {
  for (const DifferenceEntry& deletion : deletions) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const PrefixEntry& entry) {
      return makes(deletion, entry);
    });
    if (found == entries.end()) {
      // The pointer leads into the caller's deletions, which must outlive missing; earlier
      // contents of missing stay.
      missing.push_back(&deletion);
    } else {
      entries.erase(found);
    }
  }
  for (const DifferenceEntry& addition : additions) {
    const int32_t suffix = addition.code % kSuffixesPerPrefix;
    // The place is sought anew for each addition, so several of one code keep their given order.
    entries.insert(entries.begin() + static_cast<ptrdiff_t>(placeFor(entries, suffix)),
                   {entryWordsOfCode(addition.code).suffixWord, addition.text});
  }
}

}  // namespace telvorin
