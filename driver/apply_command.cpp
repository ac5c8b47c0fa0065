// --apply FILE...: Japan Post's monthly difference files into the prefix
// text files of the prefixes they change, for the update to pack:
//
//   842 entries written to 5 prefix text files (3 added, 3 removed, 9
//   re-issued unchanged), 0 records joined from split rows, 0 deletions left
//
// on one line. A deletion the store does not hold as written is left alone
// and named on standard error with what the store has under its code.
#include <algorithm>

#include "console/screen.h"
#include "console/terminal.h"
#include "driver/plain_messages.h"
#include "driver/postal_commands.h"
#include "driver/postal_lines.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "store/block_store.h"
#include "store/difference_apply.h"
#include "store/own_files.h"
#include "store/postal_import.h"
#include "store/postal_source.h"
#include "store/prefix_entries.h"

namespace telvorin {

namespace {

constexpr std::string_view kApply = "apply";

// Used only before the first prefix file is written, so a refused run leaves the store's text
// files as they were.
RunOutcome refuseApply(std::string_view what) {
  leaveMessage(postalRefusedLine(kApply, what));
  return RunOutcome::refused;
}

// The changes of all files together, in the order read until readChangedPrefixes sorts them.
// PrefixChanges holds spans into both vectors, so these must outlive it and must not grow, shrink
// or be reordered once the spans are taken.
struct Changes {
  std::vector<DifferenceEntry> deletions;
  std::vector<DifferenceEntry> additions;
  int32_t joined = 0;
};

// Returns the fault as text, empty when there is none. Records read before a fault are already in
// `changes` by then, so a caller that gets a fault has to give up the whole set.
std::string readDifferenceFile(std::string_view path, int32_t file, Changes& changes) {
  PostalSource source;
  openPostalSource(source, path);
  while (readPostalRecords(source)) {
    for (const PostalRecord& record : readyRecordsOf(source.reader)) {
      auto& into = record.mark == RecordMark::deletion ? changes.deletions : changes.additions;
      // The text is copied because the entry outlives the local source. `file` is the index into
      // the paths of the command line and, with the row, lets a message name where a deletion came
      // from.
      into.push_back({record.code, std::string(record.text), file, record.row});
    }
  }
  closePostalSource(source);
  changes.joined += source.reader.joinedRecords;
  return postalFileFault(path, source, false);
}

// The changes of one prefix, and its entries as the store has them.
struct PrefixChanges {
  int16_t prefix = 0;
  std::span<const DifferenceEntry> deletions;
  std::span<const DifferenceEntry> additions;
  std::vector<PrefixEntry> entries;
};

// Needs `all` sorted by prefix. With prefixes 10, 20, 20, 30, asking for 20 gives the second and
// third change. Asking for 25 stops both searches at 30 and gives an empty span, which is normal
// for a prefix that has only deletions or only additions.
std::span<const DifferenceEntry> changesOf(const std::vector<DifferenceEntry>& all,
                                           int16_t prefix) {
  const auto first = std::find_if(all.begin(), all.end(), [&](const DifferenceEntry& change) {
    return prefixOfCode(change.code) >= prefix;
  });
  const auto last = std::find_if(first, all.end(), [&](const DifferenceEntry& change) {
    return prefixOfCode(change.code) > prefix;
  });
  return {first, last};
}

std::vector<PrefixChanges> readChangedPrefixes(Changes& changes) {
  const auto byPrefix = [](const DifferenceEntry& a, const DifferenceEntry& b) {
    return prefixOfCode(a.code) < prefixOfCode(b.code);
  };
  // A stable sort keeps the changes of one prefix in the order of the files and their rows.
  std::stable_sort(changes.deletions.begin(), changes.deletions.end(), byPrefix);
  std::stable_sort(changes.additions.begin(), changes.additions.end(), byPrefix);
  std::vector<int16_t> prefixes;
  for (const auto* all : {&changes.deletions, &changes.additions}) {
    for (const DifferenceEntry& change : *all) prefixes.push_back(prefixOfCode(change.code));
  }
  // A prefix can occur many times and in both lists; sorted and made unique, it is read and
  // written once.
  std::sort(prefixes.begin(), prefixes.end());
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  BlockStore store;
  openBlockFile(store);
  // The index is taken from the blocks themselves, and has to be set before the start blocks are
  // looked for.
  store.index = readFirstPrefixes(store);
  findStartBlocks(store);
  Progress progress;
  std::vector<PrefixChanges> changed;
  for (const int16_t prefix : prefixes) {
    changed.push_back({prefix, changesOf(changes.deletions, prefix),
                       changesOf(changes.additions, prefix),
                       readPrefixEntries(store, progress, prefix)});
  }
  // All entries needed are in memory by now, so the block file need not stay open while text files
  // are written.
  closeFiles({kBlockFileNumber});
  return changed;
}

std::string entryLine(int32_t code, std::string_view text) {
  char field[kCodeOfEntrySize];
  putCodeOfEntry(code, field);
  // The field is taken by its size, so it needs no terminating NUL.
  return std::string(field, sizeof field) + std::string(text);
}

// Lists every entry under the deletion's code as it was before this run, since `prefix.entries` is
// not touched by applyToPrefixes. `paths` must be the list the files were read from, because
// `deletion.file` indexes it.
std::string missingLines(const PrefixChanges& prefix, const DifferenceEntry& deletion,
                         const std::vector<std::string_view>& paths) {
  const int32_t suffix = deletion.code % kSuffixesPerPrefix;
  std::string lines = "telvorin: row " + std::to_string(deletion.row) + " of " +
                      std::string(paths[deletion.file]) + " deletes " +
                      entryLine(deletion.code, deletion.text) +
                      ", which the store does not hold: it is left alone. Under its code the "
                      "store holds";
  std::string held;
  for (const PrefixEntry& entry : prefix.entries) {
    // The store keeps the suffix with its bits inverted. For suffix 871, ~ gives the int -872 and
    // the cast makes it 64664, the form of the 16-bit word; without the cast the two could never
    // be equal.
    if (entry.suffixWord == static_cast<uint16_t>(~suffix))
      held += "\n  " + entryLine(deletion.code, entry.text);
  }
  return inLocaleCharset(lines + (held.empty() ? " nothing." : ":" + held)) + "\n";
}

// What the prefix text files took, and the deletions left alone.
struct Applied {
  int64_t written = 0;  // entries
  int64_t files = 0;
  int64_t left = 0;
  std::string missing;  // their lines for standard error
};

Applied applyToPrefixes(const std::vector<PrefixChanges>& changed,
                        const std::vector<std::string_view>& paths) {
  Applied applied;
  for (const PrefixChanges& prefix : changed) {
    // Works on a copy, so that missingLines can still show what the store held.
    std::vector<PrefixEntry> entries = prefix.entries;
    std::vector<const DifferenceEntry*> notHeld;
    applyChanges(entries, prefix.deletions, prefix.additions, notHeld);
    for (const DifferenceEntry* deletion : notHeld)
      applied.missing += missingLines(prefix, *deletion, paths);
    applied.left += static_cast<int64_t>(notHeld.size());
    // A prefix whose deletions are all left alone, and that adds nothing, stays as it is.
    if (notHeld.size() == prefix.deletions.size() && prefix.additions.empty()) continue;
    writePrefixEntries(prefix.prefix, entries);
    // Counts every entry of the rewritten file, not just the changed ones: a prefix of 100 entries
    // that gains one adds 101.
    applied.written += static_cast<int64_t>(entries.size());
    ++applied.files;
  }
  return applied;
}

std::string summaryLine(const Applied& applied, const Changes& changes, int32_t cancelled) {
  // Deletions left alone are still in the list, so they are taken off here: 3 deletions with 1
  // left make 2 removed.
  const auto removed = static_cast<int64_t>(changes.deletions.size()) - applied.left;
  return countOf(applied.written, "entry", "entries") + " written to " +
         countOf(applied.files, "prefix text file", "prefix text files") + " (" +
         std::to_string(changes.additions.size()) + " added, " + std::to_string(removed) +
         " removed, " + std::to_string(cancelled) + " re-issued unchanged), " +
         countOf(changes.joined, "record", "records") + " joined from split rows, " +
         countOf(applied.left, "deletion", "deletions") + " left\n";
}

}  // namespace

RunOutcome runApply(const std::vector<std::string_view>& paths) {
  if (paths.empty()) {
    leaveMessage(
        "telvorin: --apply reads Japan Post's difference files: telvorin --apply DEL_YYMM.CSV "
        "ADD_YYMM.CSV [JDELYYMM.CSV JADDYYMM.CSV], or - for standard input.\n");
    return RunOutcome::failed;
  }
  // The lock comes before the scan, so that the names found are read under it.
  lockDirectory();
  OwnFiles names;
  scanOwnFiles(names);
  if (!hasName(names, kBlockFileName)) {
    leaveMessage(plainStopLine(OwnStop::missingBlockFile));
    return RunOutcome::refused;
  }
  if (const std::string refusal = refusalBeforeReading(paths, names); !refusal.empty())
    return refuseApply(refusal);
  Changes changes;
  for (size_t file = 0; file < paths.size(); ++file) {
    const std::string fault = readDifferenceFile(paths[file], static_cast<int32_t>(file), changes);
    if (!fault.empty()) return refuseApply(fault);
  }
  // Has to come before readChangedPrefixes, which takes the list of prefixes and the spans from
  // what remains in both vectors.
  const int32_t cancelled = cancelReissued(changes.deletions, changes.additions);
  std::vector<PrefixChanges> changed = readChangedPrefixes(changes);
  // One prefix that does not show its changes yet is enough to go on with all of them. With no
  // changes at all the test holds too, and the run ends here without writing.
  if (std::all_of(changed.begin(), changed.end(), [](const PrefixChanges& prefix) {
        return showsChanges(prefix.entries, prefix.deletions, prefix.additions);
      })) {
    writeCheckedOutput("the store holds these changes already: nothing was written\n");
    return RunOutcome::done;
  }
  const Applied applied = applyToPrefixes(changed, paths);
  // The summary comes after the commit, so it is not printed for files that were never put in
  // place.
  commitPendingFiles();
  writeCheckedOutput(summaryLine(applied, changes, cancelled));
  leaveMessage(applied.missing);
  // Deletions left alone do not undo the rest: the other changes are committed, and only the
  // outcome tells the two cases apart.
  return applied.left == 0 ? RunOutcome::done : RunOutcome::deletionsLeft;
}

}  // namespace telvorin
