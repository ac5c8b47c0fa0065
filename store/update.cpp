// The update never writes over what it reads: the new store is written
// beside the old one and put in place only once complete and on disk
// (new_store.h), and the user's text files go only after that, each only
// while its name still stands for the file as it was read. A run cut short
// at any moment leaves the old store with every text file, or the new store.
#include "store/update.h"

#include <string>
#include <string_view>
#include <vector>

#include "services/conversions.h"
#include "services/files.h"
#include "services/plain_messages.h"
#include "services/run_end.h"
#include "services/undo.h"
#include "store/block_builder.h"
#include "store/export.h"
#include "store/new_store.h"
#include "store/update_refusal.h"

namespace telvorin {

namespace {

constexpr uint16_t kPrefixCounterPosition = screenPosition(15, 1);
constexpr int kProgressAttribute = 3;
constexpr int kNothingToPack = 5;

// A text file of the user's as it was when its lines were read.
struct ReadTextFile {
  std::string name;
  FileIdentity identity;
};

struct Gathering {
  BlockBuilder builder;
  // Read, and removed only once the new store that holds them is on disk.
  std::vector<ReadTextFile> userTextFiles;
  UpdateRefusal refusal;
};

// Packs every line of the text file open as #2; false at the first line
// that would corrupt the store, with the refusal noted.
bool packTextLines(Gathering& gathering, Screen& screen, std::string_view name,
                   int32_t linesBefore = 0) {
  int32_t lineNumber = linesBefore;
  Text spill;
  std::string_view line;
  while (readLineInPlace(kTextFileNumber, spill, line)) {
    ++lineNumber;
    const LineFault fault = addTextLine(gathering.builder, screen, line);
    if (fault != LineFault::none) {
      gathering.refusal = {.fileName = std::string(name), .fault = fault, .lineNumber = lineNumber};
      return false;
    }
  }
  return true;
}

// The lines of a file saved while they were read may be half of each
// version: the file must be the same at the end of the reading as at its start.
bool packUserTextFile(Gathering& gathering, Screen& screen, const std::string& name) {
  openEditedTextFile(name, kTextFileNumber);
  const FileIdentity opened = identifyFile(kTextFileNumber);
  if (!packTextLines(gathering, screen, name)) return false;
  if (identifyFile(kTextFileNumber) != opened) {
    gathering.refusal = {.fileName = name, .changedWhileRead = true};
    return false;
  }
  closeFiles({kTextFileNumber});
  gathering.userTextFiles.push_back({name, opened});
  return true;
}

// Eight bytes at a time, as texts seldom hold a byte below 0x20: such a byte
// flags its word (and perhaps those after it), which is then looked at.
bool holdsLineOrDataEnd(std::string_view text) {
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= text.size(); at += sizeof(uint64_t)) {
    if (bytesBelowBlank(text.data() + at) != 0) break;
  }
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\r' || c == '\n' || c == '\x1a') return true;
  }
  return false;
}

// The round trip through a text line gives back an entry whose suffix word
// the code field shows as four digits (or as none), and whose text holds no
// byte that ends a line or the data there.
bool readsBackAsStored(const StoredEntry& entry) {
  constexpr uint16_t kHighestSuffix = 9999;
  if (entry.suffixWord != 0 && static_cast<uint16_t>(~entry.suffixWord) > kHighestSuffix) {
    return false;
  }
  return !holdsLineOrDataEnd(entry.text);
}

// The entry's line and those of the entries after it, read back from
// memory by the rules of a text file; the lines before them are counted.
bool packRestThroughLines(Gathering& gathering, const BlockStore& store, Screen& screen,
                          PrefixWalk& walk, const StoredEntry& first, int32_t linesBefore) {
  openMemoryFile(kTextFileNumber);
  writeTextLine(first);
  StoredEntry entry;
  while (nextStoredEntry(store, screen, walk, entry)) writeTextLine(entry);
  readBackMemoryFile(kTextFileNumber);
  // Even the store's own lines may follow a user's line of a larger prefix.
  if (!packTextLines(gathering, screen, prefixFileName(walk.k), linesBefore)) return false;
  closeFiles({kTextFileNumber});
  return true;
}

// The entries of a prefix without a text file of the user's carry over as
// they would through their text lines, exported from the backup block file
// and read back by the rules of a text file. Lines are read one after the
// other and each ends with CR LF, so each entry whose line gives it back is
// taken as it is stored; from the first that does not on, the lines
// themselves are read back. They go through memory: a file on disk would
// only be written, read and deleted again, and could outlive a killed run.
bool packFromBackup(Gathering& gathering, const BlockStore& store, Screen& screen, int16_t prefix) {
  PrefixWalk walk{.k = prefix};
  StoredEntry entry;
  int32_t lineNumber = 0;
  while (nextStoredEntry(store, screen, walk, entry)) {
    if (!readsBackAsStored(entry)) {
      return packRestThroughLines(gathering, store, screen, walk, entry, lineNumber);
    }
    ++lineNumber;
    const LineFault fault =
        addEntry(gathering.builder, screen, {entry.prefix, entry.suffixWord}, entry.text);
    if (fault != LineFault::none) {
      gathering.refusal = {
          .fileName = prefixFileName(prefix), .fault = fault, .lineNumber = lineNumber};
      return false;
    }
  }
  return true;
}

bool packPrefixFiles(Gathering& gathering, const BlockStore& store, Screen& screen,
                     int16_t lastIndex, const NameTable& names) {
  openFile(kBackupFileName, FileMode::random, kBlockFileNumber, kBlockSize);
  for (int16_t prefix = kLowestPrefix; prefix <= kHighestPrefix; ++prefix) {
    printAt(screen, kPrefixCounterPosition, attributeWord(kProgressAttribute), intToText(prefix));
    const std::string name = prefixFileName(prefix);
    const bool packed = hasName(lastIndex, name, names) == 0
                            ? packFromBackup(gathering, store, screen, prefix)
                            : packUserTextFile(gathering, screen, name);
    if (!packed) return false;
  }
  return true;
}

bool isAsRead(const ReadTextFile& file) {
  return identifyName(file.name) == file.identity;
}

// A file saved after it was read, before the commit: the new store would
// lack what was saved.
bool refuseChangedFile(Gathering& gathering) {
  for (const ReadTextFile& file : gathering.userTextFiles) {
    if (!isAsRead(file)) {
      gathering.refusal = {.fileName = file.name, .changedWhileRead = true};
      return true;
    }
  }
  return false;
}

// After the commit the new store stands: a file that is no longer as it was
// read holds what no store holds, and stays; a name that is gone needs nothing.
std::vector<std::string> namesOf(const std::vector<ReadTextFile>& files) {
  std::vector<std::string> names;
  for (const ReadTextFile& file : files) names.push_back(file.name);
  return names;
}

void removeTextFilesAsRead(const Gathering& gathering, std::vector<std::string>* keptFiles) {
  for (const ReadTextFile& file : gathering.userTextFiles) {
    if (isAsRead(file)) {
      removeFile(file.name);
    } else if (keptFiles != nullptr && identifyName(file.name)) {
      keptFiles->push_back(file.name);
    }
  }
}

}  // namespace

UpdateOutcome updateStore(const BlockStore& store, Screen& screen, int16_t lastIndex,
                          const NameTable& names, std::vector<std::string>* keptFiles) {
  // Every buffered line of an earlier job goes out before anything is renamed.
  closeFiles();
  const NewStore newStore = beginNewStore();
  Gathering gathering;
  const bool packed = hasName(lastIndex, kFullTextFileName, names) != 0
                          ? packUserTextFile(gathering, screen, kFullTextFileName)
                          : packPrefixFiles(gathering, store, screen, lastIndex, names);
  if (!packed || refuseChangedFile(gathering)) {
    // As a failed run: what this run wrote goes, the old store and every
    // text file stay.
    abandonRun();
    showRefusal(screen, gathering.refusal);
    return UpdateOutcome::refused;
  }
  // With no entry at all there is nothing to pack (5), and the old store
  // stays; the error names the block file that would have been empty.
  if (builtEntries(gathering.builder).empty()) {
    raiseFileError(kNothingToPack, kBlockFileName, Where::current());
  }
  flushBlock(gathering.builder, screen);
  commitNewStore(newStore, namesOf(gathering.userTextFiles));
  // Only now does a store on disk hold their lines.
  removeTextFilesAsRead(gathering, keptFiles);
  removeBackup();
  return UpdateOutcome::done;
}

void reportKeptFiles(const std::vector<std::string>& keptFiles) {
  for (const std::string& name : keptFiles) {
    writeStandardError(plainStopLine(OwnStop::keptAfterRead, name));
  }
}

}  // namespace telvorin
