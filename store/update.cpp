// The update never writes over what it reads: the new store is written
// beside the old one and put in place only once complete and on disk
// (new_store.h), and the user's text files go only after that, each only
// once the file under its name is seen to be, byte for byte, the one read.
// A run cut short at any moment leaves the old store with every text file,
// or the new store.
#include "store/update.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/conversions.h"
#include "services/files.h"
#include "services/system.h"
#include "services/undo.h"
#include "store/block_builder.h"
#include "store/block_format.h"
#include "store/export.h"
#include "store/new_store.h"
#include "store/user_text_file.h"

namespace telvorin {

namespace {

struct Gathering {
  BlockBuilder builder;
  // Read, and removed only once the new store that holds them is on disk.
  std::vector<ReadTextFile> userTextFiles;
  UpdateRefusal refusal;
};

// Packs every line of the store's own lines open as #2, by the rules they
// were always read by; false at the first line that would corrupt the
// store, with the refusal noted.
bool packTextLines(Gathering& gathering, Progress& progress, std::string_view name,
                   int32_t linesBefore) {
  int32_t lineNumber = linesBefore;
  Text spill;
  std::string_view line;
  while (readLineInPlace(kTextFileNumber, spill, line)) {
    ++lineNumber;
    const LineFault fault = addTextLine(gathering.builder, progress, line);
    if (fault != LineFault::none) {
      gathering.refusal = {.fileName = std::string(name), .fault = fault, .lineNumber = lineNumber};
      return false;
    }
  }
  return true;
}

// The file's lines go in as they are read: the file is read once.
bool packUserTextFile(Gathering& gathering, Progress& progress, const std::string& name,
                      int16_t filePrefix) {
  UserTextReader reader;
  openUserTextFile(reader, name, filePrefix);
  UserEntry entry;
  ReadStep step;
  while ((step = readUserEntry(reader, entry)) == ReadStep::entry) {
    const LineFault fault = addEntry(gathering.builder, progress, entry.words, entry.text);
    if (fault != LineFault::none) {
      reader.refusal = {.fileName = name, .fault = fault, .lineNumber = entry.lineNumber};
      step = ReadStep::refused;
      break;
    }
  }
  std::optional<ReadTextFile> read;
  if (step == ReadStep::end) read = finishUserTextFile(reader);
  if (!read) {
    closeUserTextFile(reader);
    gathering.refusal = reader.refusal;
    return false;
  }
  gathering.userTextFiles.push_back(*read);
  return true;
}

// The first entry before `before` whose text holds the byte; before when
// none does. Such bytes are rare, so the run's bytes are searched at once;
// one found in an entry's mark or words is no part of its text.
size_t firstTextHolding(const StoredRun& run, uint8_t byte, size_t before) {
  const uint8_t* at = run.block + run.marks[0];
  const uint8_t* const end = run.block + run.marks[before];
  while (at < end) {
    const auto* found = static_cast<const uint8_t*>(std::memchr(at, byte, end - at));
    if (found == nullptr) break;
    const size_t place = static_cast<size_t>(found - run.block);
    const size_t entry = std::upper_bound(run.marks, run.marks + before, place) - run.marks - 1;
    if (place >= run.marks[entry] + size_t{kEntryHeaderSize}) return entry;
    at = found + 1;
  }
  return before;
}

// The number of entries from the start of the run whose text lines give
// them back as they are stored (showsSuffixWord, kLineEndingBytes).
size_t countReadingBackAsStored(const StoredRun& run) {
  const uint16_t* mark = run.marks;
  const uint16_t* const marksEnd = run.marks + run.count;
  while (mark != marksEnd && showsSuffixWord(suffixWordAt(run.block + *mark))) ++mark;
  size_t count = mark - run.marks;
  for (const char byte : kLineEndingBytes) count = firstTextHolding(run, byte, count);
  return count;
}

// The lines of the run's entries from first on and of the entries after
// them, read back from memory by the rules of a text file; the lines before
// them are counted.
bool packRestThroughLines(Gathering& gathering, const BlockStore& store, Progress& progress,
                          PrefixWalk& walk, StoredRun run, size_t first, int32_t linesBefore) {
  openMemoryFile(kTextFileNumber);
  do {
    writeRunLines({run.block, run.marks + first, run.count - first}, walk.k);
    first = 0;
  } while (nextStoredRun(store, progress, walk, run));
  readBackMemoryFile(kTextFileNumber);
  // Even the store's own lines may follow a user's line of a larger prefix.
  if (!packTextLines(gathering, progress, prefixFileName(walk.k), linesBefore)) return false;
  closeFiles({kTextFileNumber});
  return true;
}

// The entries of a prefix without a text file of the user's carry over as
// they would through their text lines, exported from the backup block file
// and read back by the rules of a text file. Lines are read one after the
// other and each ends with CR LF, so each entry whose line gives it back is
// taken as it is stored, and consecutive ones are copied together; from the
// first that does not on, the lines themselves are read back. They go
// through memory: a file on disk would only be written, read and deleted
// again, and could outlive a killed run.
bool packFromBackup(Gathering& gathering, const BlockStore& store, Progress& progress,
                    int16_t prefix) {
  PrefixWalk walk{.k = prefix};
  StoredRun run;
  int32_t lineNumber = 0;
  while (nextStoredRun(store, progress, walk, run)) {
    const size_t asStored = countReadingBackAsStored(run);
    const LineFault fault =
        addStoredEntries(gathering.builder, progress, prefix, run.block, run.marks, asStored);
    if (fault != LineFault::none) {
      gathering.refusal = {
          .fileName = prefixFileName(prefix), .fault = fault, .lineNumber = lineNumber + 1};
      return false;
    }
    lineNumber += static_cast<int32_t>(asStored);
    if (asStored < run.count) {
      return packRestThroughLines(gathering, store, progress, walk, run, asStored, lineNumber);
    }
  }
  return true;
}

bool packPrefixFiles(Gathering& gathering, const BlockStore& store, Progress& progress,
                     const OwnFiles& names) {
  openFile(kBackupFileName, FileMode::random, kBlockFileNumber, kBlockSize);
  for (int16_t prefix = kLowestPrefix; prefix <= kHighestPrefix; ++prefix) {
    notePrefix(progress, prefix);
    const std::string name = prefixFileName(prefix);
    const bool packed = !hasName(names, name) ? packFromBackup(gathering, store, progress, prefix)
                                              : packUserTextFile(gathering, progress, name, prefix);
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
      gathering.refusal = {.reason = RefusalReason::changedWhileRead, .fileName = file.name};
      return true;
    }
  }
  return false;
}

std::vector<std::string> namesOf(const std::vector<ReadTextFile>& files) {
  std::vector<std::string> names;
  for (const ReadTextFile& file : files) names.push_back(file.name);
  return names;
}

// 0, or the errno of a rename that never replaces a file.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  return systemRenameAt(kCurrentDirectory, from.c_str(), kCurrentDirectory, to.c_str(), true) == 0
             ? 0
             : errno;
}

// A text file set aside takes its name back when a failure unwinds before
// it is settled, so that the run's last line counts it among the files left;
// this cannot raise, and a name taken meanwhile leaves it aside.
struct TextFileSetAside {
  const std::string& name;
  const std::string& aside;
  bool settled = false;
  ~TextFileSetAside() {
    if (!settled) renameWithoutReplacing(aside, name);
  }
};

// The file under the aside name is the one read when it is the same file of
// the same size and modification time, unchanged while its bytes are hashed,
// and they hash as they did when they were read. Its change time is compared
// across the hashing only: the rename aside moved it.
bool isSameAsRead(const std::string& aside, const ReadTextFile& file) {
  openEditedTextFile(aside, kTextFileNumber);
  FileIdentity opened = identifyFile(kTextFileNumber);
  const uint64_t hash = hashOfAllBytes(kTextFileNumber);
  const bool unchanged = identifyFile(kTextFileNumber) == opened;
  closeFiles({kTextFileNumber});
  opened.changedSeconds = file.identity.changedSeconds;
  opened.changedNanoseconds = file.identity.changedNanoseconds;
  return unchanged && opened == file.identity && hash == file.hash;
}

// A changed file goes back to its name; where a new file was saved under it
// meanwhile, the changed one stays aside.
void putBack(const ReadTextFile& file, const std::string& aside, std::vector<KeptFile>& keptFiles) {
  const int error = renameWithoutReplacing(aside, file.name);
  if (error == ENOENT) return;
  if (error != 0 && error != EEXIST) {
    raiseSystemError(SystemCall::rename, error, Where::current(), aside);
  }
  keptFiles.push_back({file.name, error == EEXIST ? aside : std::string()});
}

// After the commit the new store stands: a file that is no longer as it was
// read holds what no store holds, and stays; a name that is gone needs
// nothing. A file that its name shows changed is not moved. Any other is
// checked under a name of its own, which no save by name reaches, so that
// the file removed is the file checked; a file saved under the name
// meanwhile is a new one, left alone.
void removeTextFile(const ReadTextFile& file, std::vector<KeptFile>& keptFiles) {
  if (!isAsRead(file)) {
    if (identifyName(file.name)) keptFiles.push_back({file.name, {}});
    return;
  }
  const std::string aside = file.name + std::string(kRemovedSuffix);
  const int error = renameWithoutReplacing(file.name, aside);
  if (error == ENOENT) return;
  if (error != 0) raiseSystemError(SystemCall::rename, error, Where::current(), aside);
  TextFileSetAside setAside{file.name, aside};
  const bool same = isSameAsRead(aside, file);
  // A failure puts the file back: the error names it as the user knows it.
  if (same && systemUnlinkAt(kCurrentDirectory, aside.c_str()) != 0 && errno != ENOENT) {
    raiseSystemError(SystemCall::unlink, errno, Where::current(), file.name);
  }
  setAside.settled = true;
  if (!same) putBack(file, aside, keptFiles);
}

}  // namespace

std::optional<UpdateRefusal> refusalBeforeLines(const BlockStore& store, const OwnFiles& names) {
  if (store.strayBytes != 0) {
    return UpdateRefusal{.reason = RefusalReason::partBlock,
                         .fileName = kBlockFileName,
                         .strayBytes = store.strayBytes};
  }
  if (!hasName(names, kFullTextFileName)) return std::nullopt;
  UpdateRefusal refusal{.reason = RefusalReason::bothKinds, .fileName = kFullTextFileName};
  for (const int16_t prefix : textFilePrefixes(names)) {
    refusal.prefixFiles.push_back(prefixFileName(prefix));
  }
  if (refusal.prefixFiles.empty()) return std::nullopt;
  return refusal;
}

UpdateResult updateStore(const BlockStore& store, Progress& progress, const OwnFiles& names) {
  // Every buffered line of an earlier job goes out before anything is renamed.
  closeFiles();
  const NewStore newStore = beginNewStore();
  // After the backup is made, so that one left by an earlier run stops the
  // update first (58).
  if (std::optional<UpdateRefusal> refusal = refusalBeforeLines(store, names)) {
    abandonRun();
    return {.outcome = UpdateOutcome::refused, .refusal = std::move(*refusal), .keptFiles = {}};
  }
  Gathering gathering;
  const bool packed = hasName(names, kFullTextFileName)
                          ? packUserTextFile(gathering, progress, kFullTextFileName, 0)
                          : packPrefixFiles(gathering, store, progress, names);
  if (!packed || refuseChangedFile(gathering)) {
    // As a failed run: what this run wrote goes, the old store and every
    // text file stay.
    abandonRun();
    return {.outcome = UpdateOutcome::refused, .refusal = gathering.refusal, .keptFiles = {}};
  }
  // With no entry at all there is nothing to pack (5), and the old store
  // stays; the error names the block file that would have been empty.
  if (builtEntries(gathering.builder).empty()) {
    raiseFileError(kErrorIllegalFunctionCall, kBlockFileName, Where::current());
  }
  flushBlock(gathering.builder, progress);
  commitNewStore(newStore, namesOf(gathering.userTextFiles));
  // Only now does a store on disk hold their lines.
  UpdateResult result;
  for (const ReadTextFile& file : gathering.userTextFiles) removeTextFile(file, result.keptFiles);
  keepBackupAsOld();
  return result;
}

}  // namespace telvorin
