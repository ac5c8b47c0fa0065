#include "store/store_diff.h"

#include <algorithm>
#include <array>
#include <optional>

#include "services/files.h"
#include "store/export.h"
#include "store/text_line.h"
#include "store/update.h"
#include "store/user_text_file.h"

namespace telvorin {

namespace {

// The entries of each prefix, at its number, with their texts together in
// one buffer: a comparison of the whole store holds 240,000 of them.
struct EntriesByPrefix {
  struct Placed {
    EntryWords words;
    size_t offset;
    size_t size;
  };
  std::string texts;
  std::vector<std::vector<Placed>> prefixes = std::vector<std::vector<Placed>>(kHighestPrefix + 1);
};

void addEntry(EntriesByPrefix& into, EntryWords words, std::string_view text) {
  into.prefixes[words.prefix].push_back({words, into.texts.size(), text.size()});
  into.texts += text;
}

// The entries of prefix k, good while nothing is added.
std::vector<StoredEntry> entriesOf(const EntriesByPrefix& from, int16_t k) {
  std::vector<StoredEntry> entries;
  entries.reserve(from.prefixes[k].size());
  for (const EntriesByPrefix::Placed& placed : from.prefixes[k]) {
    entries.push_back(
        {placed.words, std::string_view(from.texts).substr(placed.offset, placed.size)});
  }
  return entries;
}

void addStoredEntries(const BlockStore& store, Progress& progress, int16_t k,
                      EntriesByPrefix& into) {
  PrefixWalk walk{.k = k};
  StoredRun run;
  while (nextStoredRun(store, progress, walk, run)) {
    for (size_t i = 0; i < run.count; ++i) {
      const uint8_t* const entry = run.block + run.marks[i];
      const auto* const text = reinterpret_cast<const char*>(entry + kEntryHeaderSize);
      addEntry(into, {k, suffixWordAt(entry)},
               {text, static_cast<size_t>(run.marks[i + 1] - run.marks[i] - kEntryHeaderSize)});
    }
  }
}

void refuse(StoreDiff& diff, UpdateRefusal refusal) {
  diff.refused = true;
  diff.refusal = std::move(refusal);
}

// The entries of a user's text file into their prefixes, as the update
// would pack them after an entry of lastPrefix; false when the update
// would refuse the file.
bool readUserEntries(const std::string& name, int16_t filePrefix, EntriesByPrefix& into,
                     int16_t& lastPrefix, StoreDiff& diff) {
  UserTextReader reader;
  openUserTextFile(reader, name, filePrefix);
  UserEntry entry;
  ReadStep step;
  while ((step = readUserEntry(reader, entry)) == ReadStep::entry) {
    const size_t size = kEntryHeaderSize + entry.text.size();
    const LineFault fault = findLineFault(entry.words.prefix, size, lastPrefix);
    if (fault != LineFault::none) {
      reader.refusal = {.fileName = name, .fault = fault, .lineNumber = entry.lineNumber};
      step = ReadStep::refused;
      break;
    }
    lastPrefix = entry.words.prefix;
    addEntry(into, entry.words, entry.text);
  }
  if (step == ReadStep::end && finishUserTextFile(reader)) return true;
  closeUserTextFile(reader);
  refuse(diff, reader.refusal);
  return false;
}

bool readsBackAsStored(const StoredEntry& entry) {
  return showsSuffixWord(entry.words.suffixWord) &&
         entry.text.find_first_of(kLineEndingBytes) == std::string_view::npos;
}

// The entries of a prefix without a text file, as the update carries them
// over: as they are where their lines give them back so, else through
// their text lines, read back by the rules of the program's own files;
// false when the update would refuse a line.
bool carryOver(const std::vector<StoredEntry>& stored, int16_t k, EntriesByPrefix& into,
               int16_t& lastPrefix, StoreDiff& diff) {
  if (std::all_of(stored.begin(), stored.end(), readsBackAsStored)) {
    if (stored.empty()) return true;
    const size_t size = kEntryHeaderSize + stored.front().text.size();
    const LineFault fault = findLineFault(k, size, lastPrefix);
    if (fault != LineFault::none) {
      refuse(diff, {.fileName = prefixFileName(k), .fault = fault, .lineNumber = 1});
      return false;
    }
    lastPrefix = k;
    for (const StoredEntry& entry : stored) addEntry(into, entry.words, entry.text);
    return true;
  }
  openMemoryFile(kTextFileNumber);
  for (const StoredEntry& entry : stored) writeLine(kTextFileNumber, entryLineOf(entry));
  readBackMemoryFile(kTextFileNumber);
  Text line;
  int32_t lineNumber = 0;
  while (!atEndOfFile(kTextFileNumber)) {
    readLineInto(kTextFileNumber, line);
    ++lineNumber;
    EntryWords words;
    if (!readEntryWords(line, words)) continue;
    const std::string_view text = entryTextOf(line);
    const LineFault fault = findLineFault(words.prefix, kEntryHeaderSize + text.size(), lastPrefix);
    if (fault != LineFault::none) {
      closeFiles({kTextFileNumber});
      refuse(diff, {.fileName = prefixFileName(k), .fault = fault, .lineNumber = lineNumber});
      return false;
    }
    lastPrefix = words.prefix;
    addEntry(into, words, text);
  }
  closeFiles({kTextFileNumber});
  return true;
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

size_t countEntries(const EntriesByPrefix& entries) {
  size_t count = 0;
  for (const auto& ofPrefix : entries.prefixes) count += ofPrefix.size();
  return count;
}

// What the update packs, prefix by prefix in its order: TELVORIN.TXT alone,
// or each prefix from its text file or carried over from the store.
bool gatherUpdate(const BlockStore& store, Progress& progress, const OwnFiles& names,
                  EntriesByPrefix& before, EntriesByPrefix& after, StoreDiff& diff) {
  int16_t lastPrefix = 0;
  const bool fullText = hasName(names, kFullTextFileName);
  if (fullText && !readUserEntries(kFullTextFileName, 0, after, lastPrefix, diff)) return false;
  std::vector<bool> hasFile(kHighestPrefix + 1, false);
  for (const int16_t k : textFilePrefixes(names)) hasFile[k] = true;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addStoredEntries(store, progress, k, before);
    if (fullText) continue;
    const bool read = hasFile[k] ? readUserEntries(prefixFileName(k), k, after, lastPrefix, diff)
                                 : carryOver(entriesOf(before, k), k, after, lastPrefix, diff);
    if (!read) return false;
  }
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
  EntriesByPrefix before;
  EntriesByPrefix after;
  if (!gatherUpdate(store, progress, names, before, after, diff)) return diff;
  // With no entry at all there is nothing to pack (5).
  if (countEntries(after) == 0) {
    diff.stopNumber = kErrorIllegalFunctionCall;
    diff.stopFile = kBlockFileName;
    return diff;
  }
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addPrefixDiff(diff, k, entriesOf(before, k), entriesOf(after, k));
  }
  return diff;
}

StoreDiff diffBlockFiles(const BlockStore& store, Progress& progress, const Place& other) {
  EntriesByPrefix after;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addStoredEntries(store, progress, k, after);
  }
  closeFiles({kBlockFileNumber});
  BlockStore otherStore;
  openBlockFileToRead(otherStore, other);
  otherStore.index = readFirstPrefixes(otherStore);
  findStartBlocks(otherStore);
  StoreDiff diff;
  EntriesByPrefix before;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addStoredEntries(otherStore, progress, k, before);
  }
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addPrefixDiff(diff, k, entriesOf(before, k), entriesOf(after, k));
  }
  return diff;
}

}  // namespace telvorin
