#include "store/store_diff.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "services/files.h"
#include "store/export.h"
#include "store/store_check.h"
#include "store/text_line.h"
#include "store/update.h"
#include "store/update_gather.h"

namespace telvorin {

namespace {

// Entries with their texts together in one buffer, room kept for the next.
struct HeldEntries {
  struct Placed {
    EntryWords words;
    size_t offset;
    size_t size;
  };
  std::string texts;
  std::vector<Placed> placed;
};

void addEntry(HeldEntries& into, const StoredEntry& entry) {
  into.placed.push_back({entry.words, into.texts.size(), entry.text.size()});
  into.texts += entry.text;
}

StoredEntry heldEntryAt(const HeldEntries& from, size_t i) {
  const HeldEntries::Placed& placed = from.placed[i];
  return {placed.words, std::string_view(from.texts).substr(placed.offset, placed.size)};
}

void clearEntries(HeldEntries& entries) {
  entries.texts.clear();
  entries.placed.clear();
}

// The first count entries as views, good while nothing is added; into
// keeps its room.
void viewEntries(const HeldEntries& from, size_t count, std::vector<StoredEntry>& into) {
  into.clear();
  for (size_t i = 0; i < count; ++i) into.push_back(heldEntryAt(from, i));
}

StoredEntry entryOfRun(const StoredRun& run, int16_t k, size_t i) {
  const uint8_t* const entry = run.block + run.marks[i];
  const auto* const text = reinterpret_cast<const char*>(entry + kEntryHeaderSize);
  return {{k, suffixWordAt(entry)},
          {text, static_cast<size_t>(run.marks[i + 1] - run.marks[i] - kEntryHeaderSize)}};
}

void addRun(HeldEntries& into, int16_t k, const StoredRun& run) {
  for (size_t i = 0; i < run.count; ++i) addEntry(into, entryOfRun(run, k, i));
}

void refuse(StoreDiff& diff, UpdateRefusal refusal) {
  diff.refused = true;
  diff.refusal = std::move(refusal);
}

// The store's entries of the prefix compared, read one after the other as
// the comparison asks for them, from file #1 while the gather reads none.
struct StoreCursor {
  PrefixWalk walk;
  StoredRun run;
  size_t next = 0;    // of the run
  size_t passed = 0;  // entries of the runs before it
  // The first entries, handed out by the gather as the store holds them:
  // equal, and passed over once the cursor reads.
  size_t passOver = 0;
  bool begun = false;
};

// The store's entries and the update's, prefix by prefix. Most prefixes are
// equal: their entries are compared as they come. From the first that
// differs on, the gathered ones are held to the end of the prefix; the
// store's are read again then, first to find the end both share, and only
// those before it held.
struct Comparison {
  const BlockStore* store = nullptr;
  Progress* progress = nullptr;
  int16_t prefix = 0;  // compared now; the lower ones are done
  StoreCursor cursor;
  bool differs = false;
  size_t differsAt = 0;  // of the store's entries of the prefix, the first that differs
  HeldEntries before;
  HeldEntries after;
  // Entries handed out before their prefix's turn, in ascending prefixes:
  // a store's line read back as a later prefix, or every entry of the
  // store set beside another block file.
  HeldEntries early;
  size_t earlyNext = 0;
  std::vector<StoredEntry> beforeView;
  std::vector<StoredEntry> afterView;
  size_t gathered = 0;  // entries the update would pack
};

bool nextStoredEntry(Comparison& comparison, StoredEntry& entry) {
  StoreCursor& cursor = comparison.cursor;
  if (!cursor.begun) {
    cursor.walk = {.k = comparison.prefix};
    cursor.begun = true;
  }
  while (cursor.next == cursor.run.count) {
    const size_t runCount = cursor.run.count;
    if (!nextStoredRun(*comparison.store, *comparison.progress, cursor.walk, cursor.run)) {
      return false;
    }
    cursor.passed += runCount;
    cursor.next = std::min(cursor.passOver, cursor.run.count);
    cursor.passOver -= cursor.next;
  }
  entry = entryOfRun(cursor.run, comparison.prefix, cursor.next++);
  return true;
}

// The store's entries of the prefix taken so far, with what was passed over.
size_t storedTaken(const StoreCursor& cursor) {
  return cursor.passed + cursor.next;
}

void beginDiffering(Comparison& comparison, size_t at) {
  comparison.differs = true;
  comparison.differsAt = at;
}

// The cursor again at the store's first entry that differs.
void rewindToDifference(Comparison& comparison) {
  comparison.cursor = {};
  comparison.cursor.passOver = comparison.differsAt;
}

// Whether the gathered entry is the next one of the run the cursor is in.
inline bool isNextInRun(const StoreCursor& cursor, const StoredEntry& gathered) {
  const StoredRun& run = cursor.run;
  if (cursor.next == run.count) return false;
  const uint8_t* const entry = run.block + run.marks[cursor.next];
  const size_t size = run.marks[cursor.next + 1] - run.marks[cursor.next] - kEntryHeaderSize;
  return suffixWordAt(entry) == gathered.words.suffixWord &&
         std::string_view(reinterpret_cast<const char*>(entry + kEntryHeaderSize), size) ==
             gathered.text;
}

[[gnu::noinline]] void compareEntryAside(Comparison& comparison, const StoredEntry& gathered) {
  if (gathered.words.prefix != comparison.prefix) {
    if (gathered.words.prefix > comparison.prefix) addEntry(comparison.early, gathered);
    return;
  }
  if (!comparison.differs) {
    StoredEntry stored;
    const bool found = nextStoredEntry(comparison, stored);
    if (found && stored == gathered) return;
    beginDiffering(comparison, storedTaken(comparison.cursor) - (found ? 1 : 0));
  }
  addEntry(comparison.after, gathered);
}

// Most entries are the store's next one in the block read last.
inline void compareEntry(Comparison& comparison, const StoredEntry& gathered) {
  if (gathered.words.prefix == comparison.prefix && !comparison.differs &&
      isNextInRun(comparison.cursor, gathered)) {
    ++comparison.cursor.next;
    return;
  }
  compareEntryAside(comparison, gathered);
}

// A run of the store's own entries, which the gather hands out from the
// prefix's first entry on, and only before any other of the prefix.
void compareRun(Comparison& comparison, int16_t k, const StoredRun& run) {
  StoreCursor& cursor = comparison.cursor;
  if (k == comparison.prefix && !comparison.differs && !cursor.begun) {
    cursor.passOver += run.count;
    return;
  }
  for (size_t i = 0; i < run.count; ++i) compareEntry(comparison, entryOfRun(run, k, i));
}

// How many of the count packed entries from `from` on are the store's next
// ones, as many as its run holds, compared as bytes: every entry begins
// with its mark, and a text holds no 0x00, so equal bytes from one mark to
// another are equal entries. 0 where the bytes differ.
size_t countStoredNext(const StoreCursor& cursor, const StoredRun& packed, size_t from) {
  const StoredRun& run = cursor.run;
  const size_t count = std::min(packed.count - from, run.count - cursor.next);
  const size_t size = packed.marks[from + count] - packed.marks[from];
  if (count == 0 || size_t{run.marks[cursor.next + count]} - run.marks[cursor.next] != size) {
    return 0;
  }
  const bool same =
      std::memcmp(packed.block + packed.marks[from], run.block + run.marks[cursor.next], size) == 0;
  return same ? count : 0;
}

// Entries of k packed as the block file stores them: mostly the store's
// next ones, taken as many at once as its run holds; any other one by one.
void comparePacked(Comparison& comparison, int16_t k, const StoredRun& packed) {
  for (size_t i = 0; i < packed.count;) {
    const size_t same = k == comparison.prefix && !comparison.differs
                            ? countStoredNext(comparison.cursor, packed, i)
                            : 0;
    comparison.cursor.next += same;
    i += same;
    if (i < packed.count) compareEntry(comparison, entryOfRun(packed, k, i++));
  }
}

// Entries of the prefix handed out before its turn are held, and so all
// that follow: the store's may not be read while the gather reads it.
void beginPrefix(Comparison& comparison, int16_t k) {
  comparison.prefix = k;
  comparison.cursor = {};
  comparison.differs = false;
  HeldEntries& early = comparison.early;
  size_t& next = comparison.earlyNext;
  if (next == early.placed.size() || early.placed[next].words.prefix != k) return;
  beginDiffering(comparison, 0);
  for (; next < early.placed.size() && early.placed[next].words.prefix == k; ++next) {
    addEntry(comparison.after, heldEntryAt(early, next));
  }
  if (next == early.placed.size()) {
    clearEntries(early);
    next = 0;
  }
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

size_t countStoredFromDifference(Comparison& comparison) {
  rewindToDifference(comparison);
  size_t count = 0;
  StoredEntry stored;
  while (nextStoredEntry(comparison, stored)) ++count;
  return count;
}

// Of the count store's entries from the difference on, how many come
// before the end they share with the gathered ones held.
size_t measureStoredMiddle(Comparison& comparison, size_t count) {
  const ptrdiff_t shift =
      static_cast<ptrdiff_t>(comparison.after.placed.size()) - static_cast<ptrdiff_t>(count);
  rewindToDifference(comparison);
  size_t middle = 0;
  StoredEntry stored;
  for (size_t i = 0; nextStoredEntry(comparison, stored); ++i) {
    const ptrdiff_t gathered = static_cast<ptrdiff_t>(i) + shift;
    if (gathered < 0 || !(stored == heldEntryAt(comparison.after, gathered))) middle = i + 1;
  }
  return middle;
}

// Both sides from the difference to the end they share, compared whole.
void compareMiddle(Comparison& comparison, StoreDiff& diff) {
  const size_t count = countStoredFromDifference(comparison);
  const size_t middle = measureStoredMiddle(comparison, count);
  rewindToDifference(comparison);
  StoredEntry stored;
  while (comparison.before.placed.size() < middle && nextStoredEntry(comparison, stored)) {
    addEntry(comparison.before, stored);
  }
  viewEntries(comparison.before, middle, comparison.beforeView);
  viewEntries(comparison.after, comparison.after.placed.size() - (count - middle),
              comparison.afterView);
  addPrefixDiff(diff, comparison.prefix, comparison.beforeView, comparison.afterView);
  clearEntries(comparison.before);
  clearEntries(comparison.after);
}

void finishPrefix(Comparison& comparison, StoreDiff& diff) {
  if (!comparison.differs) {
    StoredEntry stored;
    if (!nextStoredEntry(comparison, stored)) return;
    beginDiffering(comparison, storedTaken(comparison.cursor) - 1);
  }
  compareMiddle(comparison, diff);
}

// On to prefix k, every lower one compared.
void moveTo(Comparison& comparison, StoreDiff& diff, int16_t k) {
  while (comparison.prefix < k) {
    if (comparison.prefix >= kLowestPrefix) finishPrefix(comparison, diff);
    beginPrefix(comparison, static_cast<int16_t>(comparison.prefix + 1));
  }
}

void compareRest(Comparison& comparison, StoreDiff& diff) {
  moveTo(comparison, diff, kHighestPrefix);
  finishPrefix(comparison, diff);
}

// What the update packs, from the gather it packs from, beside the store;
// the prefixes past the last one gathered are left to compare.
bool compareGathered(Comparison& comparison, const OwnFiles& names, StoreDiff& diff) {
  Gather gather;
  beginGather(gather, *comparison.store, *comparison.progress, names);
  GatheredPiece piece;
  for (;;) {
    switch (nextGathered(gather, piece)) {
      case GatherStep::prefix:
        moveTo(comparison, diff, piece.prefix);
        break;
      case GatherStep::entry:
        compareEntry(comparison, {piece.words, piece.text});
        ++comparison.gathered;
        break;
      case GatherStep::entries:
        comparePacked(comparison, piece.prefix, piece.run);
        comparison.gathered += piece.run.count;
        break;
      case GatherStep::storedRun:
        compareRun(comparison, piece.prefix, piece.run);
        comparison.gathered += piece.run.count;
        break;
      case GatherStep::end:
        return true;
      case GatherStep::refused:
        refuse(diff, std::move(gather.refusal));
        return false;
    }
  }
}

// The walk of every prefix from k on, for what it raises.
void readStoreFrom(const BlockStore& store, Progress& progress, int16_t k) {
  for (; k <= kHighestPrefix; ++k) {
    PrefixWalk walk{.k = k};
    StoredRun run;
    while (nextStoredRun(store, progress, walk, run)) continue;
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
  comparison.store = &store;
  comparison.progress = &progress;
  if (!compareGathered(comparison, names, diff)) return diff;
  // With no entry at all there is nothing to pack (5), once the store is read.
  if (comparison.gathered == 0) {
    readStoreFrom(store, progress, std::max<int16_t>(comparison.prefix, kLowestPrefix));
    diff.stopNumber = kErrorIllegalFunctionCall;
    diff.stopFile = kBlockFileName;
    diff.prefixes.clear();
    diff.added = diff.removed = 0;
    return diff;
  }
  compareRest(comparison, diff);
  return diff;
}

StoreDiff diffBlockFiles(const BlockStore& store, Progress& progress, const Place& other) {
  // Every entry of the store, held: the other file is read under the same number.
  Comparison comparison;
  comparison.progress = &progress;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    PrefixWalk walk{.k = k};
    StoredRun run;
    while (nextStoredRun(store, progress, walk, run)) addRun(comparison.early, k, run);
  }
  closeFiles({kBlockFileNumber});
  BlockStore otherStore;
  openBlockFileToRead(otherStore, other);
  StoreDiff diff;
  if (!checkOtherBlocks(otherStore, diff)) return diff;
  comparison.store = &otherStore;
  compareRest(comparison, diff);
  return diff;
}

}  // namespace telvorin
