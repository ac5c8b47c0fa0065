#include "store/store_diff.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "services/files.h"
#include "store/export.h"
#include "store/store_check.h"
#include "store/text_line.h"
#include "store/update.h"
#include "store/update_gather.h"

namespace telvorin {

namespace {

// The entries of one prefix. Their texts stand in pieces of room that never
// move, so that each entry's view of its text stays good and nothing is
// copied again to compare them; the pieces are kept from prefix to prefix.
struct PrefixEntries {
  struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };
  std::vector<Piece> pieces;
  size_t piece = 0;  // the piece being filled
  size_t used = 0;   // its bytes taken
  std::vector<StoredEntry> entries;
};

// Each piece twice the one before, from a size that a prefix of a few
// entries does not waste to one that wastes little at its end; a text
// longer than its piece would be takes one of its own size.
constexpr size_t kFirstPieceSize = 512;
constexpr size_t kLargestPieceSize = 64 * 1024;

char* roomFor(PrefixEntries& into, size_t size) {
  while (into.piece < into.pieces.size() && into.pieces[into.piece].size - into.used < size) {
    ++into.piece;
    into.used = 0;
  }
  if (into.piece == into.pieces.size()) {
    const size_t standard =
        std::min(kFirstPieceSize << std::min<size_t>(into.piece, 16), kLargestPieceSize);
    const size_t room = std::max(standard, size);
    into.pieces.push_back({std::unique_ptr<char[]>(new char[room]), room});
  }
  char* const at = into.pieces[into.piece].bytes.get() + into.used;
  into.used += size;
  return at;
}

// The entries of each prefix, at its number; a prefix's go once compared,
// so that a comparison holds little more than a prefix.
using EntriesByPrefix = std::vector<PrefixEntries>;

void addEntry(PrefixEntries& into, EntryWords words, std::string_view text) {
  char* const at = roomFor(into, text.size());
  std::copy(text.begin(), text.end(), at);
  into.entries.push_back({words, {at, text.size()}});
}

void addRun(PrefixEntries& into, int16_t k, const StoredRun& run) {
  for (size_t i = 0; i < run.count; ++i) {
    const uint8_t* const entry = run.block + run.marks[i];
    const auto* const text = reinterpret_cast<const char*>(entry + kEntryHeaderSize);
    addEntry(into, {k, suffixWordAt(entry)},
             {text, static_cast<size_t>(run.marks[i + 1] - run.marks[i] - kEntryHeaderSize)});
  }
}

void addStoredEntries(const BlockStore& store, Progress& progress, int16_t k, PrefixEntries& into) {
  PrefixWalk walk{.k = k};
  StoredRun run;
  while (nextStoredRun(store, progress, walk, run)) addRun(into, k, run);
}

void refuse(StoreDiff& diff, UpdateRefusal refusal) {
  diff.refused = true;
  diff.refusal = std::move(refusal);
}

void addPrefixDiff(StoreDiff& diff, int16_t k, const std::vector<StoredEntry>& before,
                   const std::vector<StoredEntry>& after) {
  const std::vector<EntryEdit> edits = diffEntries(before, after);
  if (edits.empty()) return;
  PrefixDiff changes{.prefix = k, .lines = {}};
  for (const EntryEdit& edit : edits) {
    const StoredEntry& entry = edit.added ? after[edit.index] : before[edit.index];
    changes.lines.push_back({edit.added, entryLineOf(entry)});
    ++(edit.added ? diff.added : diff.removed);
  }
  diff.prefixes.push_back(std::move(changes));
}

// The store's entries and the update's, side by side, compared prefix by
// prefix as soon as both are complete.
struct Comparison {
  EntriesByPrefix before = EntriesByPrefix(kHighestPrefix + 1);
  EntriesByPrefix after = EntriesByPrefix(kHighestPrefix + 1);
  // The room of the prefix compared last, for the next one.
  PrefixEntries spareBefore;
  PrefixEntries spareAfter;
  int16_t compared = 0;  // the prefixes up to this one are compared
  int16_t read = 0;      // the store's entries of the prefixes up to this one are read
  size_t gathered = 0;   // entries the update would pack
};

// A prefix with no entries yet takes the room of one compared.
void reuseRoom(PrefixEntries& spare, PrefixEntries& into) {
  if (into.entries.capacity() == 0 && into.pieces.empty()) std::swap(spare, into);
}

// A prefix compared keeps its room for the next; what it held goes.
void freeRoom(PrefixEntries& used, PrefixEntries& spare) {
  used.entries.clear();
  used.piece = 0;
  used.used = 0;
  if (used.entries.capacity() > spare.entries.capacity()) std::swap(used, spare);
  used = {};
}

void readStoreUpTo(Comparison& comparison, const BlockStore& store, Progress& progress, int16_t k) {
  for (; comparison.read < k; ++comparison.read) {
    const auto next = static_cast<int16_t>(comparison.read + 1);
    reuseRoom(comparison.spareBefore, comparison.before[next]);
    addStoredEntries(store, progress, next, comparison.before[next]);
  }
}

void compareUpTo(Comparison& comparison, StoreDiff& diff, int16_t k) {
  for (; comparison.compared < k; ++comparison.compared) {
    const auto next = static_cast<int16_t>(comparison.compared + 1);
    addPrefixDiff(diff, next, comparison.before[next].entries, comparison.after[next].entries);
    freeRoom(comparison.before[next], comparison.spareBefore);
    freeRoom(comparison.after[next], comparison.spareAfter);
  }
}

// What the update packs, from the gather it packs from, beside the store.
bool compareGathered(Comparison& comparison, const BlockStore& store, Progress& progress,
                     const OwnFiles& names, StoreDiff& diff) {
  Gather gather;
  beginGather(gather, store, progress, names);
  GatheredPiece piece;
  for (;;) {
    switch (nextGathered(gather, piece)) {
      case GatherStep::prefix:
        readStoreUpTo(comparison, store, progress, piece.prefix);
        compareUpTo(comparison, diff, static_cast<int16_t>(piece.prefix - 1));
        reuseRoom(comparison.spareAfter, comparison.after[piece.prefix]);
        break;
      case GatherStep::entry:
        addEntry(comparison.after[piece.prefix], piece.words, piece.text);
        ++comparison.gathered;
        break;
      case GatherStep::entries:
        for (const UserEntry& entry : piece.entries) {
          addEntry(comparison.after[piece.prefix], entry.words, entry.text);
        }
        comparison.gathered += piece.entries.size();
        break;
      case GatherStep::storedRun:
        addRun(comparison.after[piece.prefix], piece.prefix, piece.run);
        comparison.gathered += piece.run.count;
        break;
      case GatherStep::end:
        readStoreUpTo(comparison, store, progress, kHighestPrefix);
        return true;
      case GatherStep::refused:
        refuse(diff, std::move(gather.refusal));
        return false;
    }
  }
}

// Any file can be named: one that is no whole number of blocks, or whose
// blocks do not decode, would be read as entries of garbage. The check
// reads every block, and gives the first prefixes the walk needs.
bool checkOtherBlocks(BlockStore& other, StoreDiff& diff) {
  if (other.strayBytes != 0) {
    diff.otherLength = other.blockCount * kBlockSize + other.strayBytes;
    return false;
  }
  BlockCheck check;
  checkBlockFile(other, check);
  if (!blocksDecode(check)) {
    diff.otherFinding = check.findings.front().text;
    return false;
  }
  other.index = check.firstPrefixes;
  findStartBlocks(other);
  return true;
}

}  // namespace

std::string entryLineOf(const StoredEntry& entry) {
  const std::array<uint8_t, kCodeFieldWidth> field = codeFieldOf(entry.words);
  std::string line(field.begin(), field.end());
  line += ',';
  line += entry.text;
  return line;
}

StoreDiff diffUpdate(const BlockStore& store, Progress& progress, const OwnFiles& names) {
  StoreDiff diff;
  // With no text file the update has nothing to pack: it shows the prompt.
  if (!hasUserTextFile(names)) return diff;
  // The update's own refusals first, in its order.
  if (hasName(names, kBackupFileName)) {
    diff.stopNumber = kErrorFileExists;
    diff.stopFile = kBackupFileName;
    return diff;
  }
  if (std::optional<UpdateRefusal> refusal = refusalBeforeLines(store, names)) {
    refuse(diff, std::move(*refusal));
    return diff;
  }
  Comparison comparison;
  if (!compareGathered(comparison, store, progress, names, diff)) return diff;
  // With no entry at all there is nothing to pack (5).
  if (comparison.gathered == 0) {
    diff.stopNumber = kErrorIllegalFunctionCall;
    diff.stopFile = kBlockFileName;
    diff.prefixes.clear();
    diff.added = diff.removed = 0;
    return diff;
  }
  compareUpTo(comparison, diff, kHighestPrefix);
  return diff;
}

StoreDiff diffBlockFiles(const BlockStore& store, Progress& progress, const Place& other) {
  Comparison comparison;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addStoredEntries(store, progress, k, comparison.after[k]);
  }
  closeFiles({kBlockFileNumber});
  BlockStore otherStore;
  openBlockFileToRead(otherStore, other);
  StoreDiff diff;
  if (!checkOtherBlocks(otherStore, diff)) return diff;
  readStoreUpTo(comparison, otherStore, progress, kHighestPrefix);
  compareUpTo(comparison, diff, kHighestPrefix);
  return diff;
}

}  // namespace telvorin
