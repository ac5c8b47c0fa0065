#include "store/store_diff.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/code_field.h"
#include "services/files.h"
#include "store/export.h"
#include "store/text_line.h"
#include "store/user_text_file.h"

namespace telvorin {

namespace {

// The entries of each prefix, at its number.
using EntriesByPrefix = std::vector<std::vector<StoredEntry>>;

std::vector<StoredEntry> storedEntriesOf(const BlockStore& store, Progress& progress, int16_t k) {
  std::vector<StoredEntry> entries;
  PrefixWalk walk{.k = k};
  StoredRun run;
  while (nextStoredRun(store, progress, walk, run)) {
    for (size_t i = 0; i < run.count; ++i) {
      const uint8_t* const entry = run.block + run.marks[i];
      const auto* const text = reinterpret_cast<const char*>(entry + kEntryHeaderSize);
      entries.push_back({{prefixWordAt(entry), suffixWordAt(entry)},
                         std::string(text, run.marks[i + 1] - run.marks[i] - kEntryHeaderSize)});
    }
  }
  return entries;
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
    into[lastPrefix].push_back({entry.words, std::string(entry.text)});
  }
  if (step == ReadStep::end && finishUserTextFile(reader)) return true;
  closeUserTextFile(reader);
  refuse(diff, reader.refusal);
  return false;
}

// Whether the entry's text line gives it back as it is stored: the code
// field shows its suffix word, and its text holds no byte that ends a line
// or the data.
bool readsBackAsStored(const StoredEntry& entry) {
  constexpr uint16_t kHighestSuffix = 9999;
  const uint16_t suffixWord = entry.words.suffixWord;
  if (suffixWord != 0 && static_cast<uint16_t>(~suffixWord) > kHighestSuffix) return false;
  return entry.text.find_first_of("\r\n\x1a") == std::string::npos;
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
    into[k] = stored;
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
    into[words.prefix].push_back({words, std::string(text)});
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
  for (const std::vector<StoredEntry>& ofPrefix : entries) count += ofPrefix.size();
  return count;
}

// What the update packs, prefix by prefix in its order: TELVORIN.TXT alone,
// or each prefix from its text file or carried over from the store.
bool gatherUpdate(const BlockStore& store, Progress& progress, const NameTable& names,
                  EntriesByPrefix& before, EntriesByPrefix& after, StoreDiff& diff) {
  int16_t lastPrefix = 0;
  const bool fullText = hasName(names, kFullTextFileName);
  if (fullText && !readUserEntries(kFullTextFileName, 0, after, lastPrefix, diff)) return false;
  std::vector<bool> hasFile(kHighestPrefix + 1, false);
  for (const int16_t k : textFilePrefixes(names)) hasFile[k] = true;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    before[k] = storedEntriesOf(store, progress, k);
    if (fullText) continue;
    const bool read = hasFile[k] ? readUserEntries(prefixFileName(k), k, after, lastPrefix, diff)
                                 : carryOver(before[k], k, after, lastPrefix, diff);
    if (!read) return false;
  }
  return true;
}

}  // namespace

std::string entryLineOf(const StoredEntry& entry) {
  std::array<uint8_t, 8> field;
  field.fill(' ');
  writeWord(field.data(), static_cast<uint16_t>(entry.words.prefix));
  writeWord(field.data() + 2, entry.words.suffixWord);
  formatCodeField(field);
  std::string line(field.begin(), field.end());
  line += ',';
  line += entry.text;
  return line;
}

StoreDiff diffUpdate(const BlockStore& store, Progress& progress, const NameTable& names) {
  StoreDiff diff;
  // The update's own refusals first, in its order.
  if (hasName(names, kBackupFileName)) {
    diff.stopNumber = kErrorFileExists;
    diff.stopFile = kBackupFileName;
    return diff;
  }
  if (store.strayBytes != 0) {
    refuse(diff, {.reason = RefusalReason::partBlock,
                  .fileName = kBlockFileName,
                  .strayBytes = store.strayBytes});
    return diff;
  }
  const bool fullText = hasName(names, kFullTextFileName);
  if (fullText && !textFilePrefixes(names).empty()) {
    UpdateRefusal refusal{.reason = RefusalReason::bothKinds, .fileName = kFullTextFileName};
    for (const int16_t k : textFilePrefixes(names))
      refusal.prefixFiles.push_back(prefixFileName(k));
    refuse(diff, std::move(refusal));
    return diff;
  }
  EntriesByPrefix before(kHighestPrefix + 1);
  EntriesByPrefix after(kHighestPrefix + 1);
  if (!gatherUpdate(store, progress, names, before, after, diff)) return diff;
  // With no entry at all there is nothing to pack (5).
  if (countEntries(after) == 0) {
    diff.stopNumber = kErrorIllegalFunctionCall;
    diff.stopFile = kBlockFileName;
    return diff;
  }
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k)
    addPrefixDiff(diff, k, before[k], after[k]);
  return diff;
}

StoreDiff diffBlockFiles(const BlockStore& store, Progress& progress, const Place& other) {
  EntriesByPrefix after(kHighestPrefix + 1);
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    after[k] = storedEntriesOf(store, progress, k);
  }
  closeFiles({kBlockFileNumber});
  BlockStore otherStore;
  openBlockFileToRead(otherStore, other);
  otherStore.index = readFirstPrefixes(otherStore);
  findStartBlocks(otherStore);
  StoreDiff diff;
  for (int16_t k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    addPrefixDiff(diff, k, storedEntriesOf(otherStore, progress, k), after[k]);
  }
  return diff;
}

}  // namespace telvorin
