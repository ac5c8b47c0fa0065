// The update never writes over what it reads: the new store is written
// beside the old one and put in place only once complete and on disk
// (new_store.h), and the user's text files go only after that, each only
// once the file under its name is seen to be, byte for byte, the one read.
// Just before the commit each is read once more: one saved while it was read
// refuses the update.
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

#include "services/commit.h"
#include "services/conversions.h"
#include "services/files.h"
#include "services/system.h"
#include "services/undo.h"
#include "store/block_builder.h"
#include "store/block_format.h"
#include "store/export.h"
#include "store/new_store.h"
#include "store/update_gather.h"
#include "store/user_text_file.h"

namespace telvorin {

namespace {

struct Gathering {
  BlockBuilder builder;
  // Read, and removed only once the new store that holds them is on disk.
  std::vector<ReadTextFile> userTextFiles;
  UpdateRefusal refusal;
  std::vector<ShrunkPart> shrunkParts;
};

// Fewer than half: what a cut or mistaken file leaves, never an edit.
bool isShrunk(int32_t before, int32_t after) {
  return after < before - after;
}

// The entries of the prefix in the old store, read from its own blocks
// alone; the screen shows nothing of it.
int32_t countStoredEntries(const BlockStore& store, int16_t prefix) {
  Progress progress;
  PrefixWalk walk{.k = prefix};
  StoredRun run;
  int32_t count = 0;
  while (nextStoredRun(store, progress, walk, run)) count += static_cast<int32_t>(run.count);
  return count;
}

// The entries packed from the prefix text file being read.
struct PrefixFileCount {
  int16_t prefix = 0;  // 0: no prefix text file is being read
  int32_t entries = 0;
};

// Once a prefix text file is packed, the entries its prefix had are counted,
// from that prefix's old blocks alone: the gather reads no block meanwhile.
void noteShrunkPrefix(Gathering& gathering, const BlockStore& store, const PrefixFileCount& count) {
  if (count.prefix == 0) return;
  const int32_t before = countStoredEntries(store, count.prefix);
  if (isShrunk(before, count.entries)) {
    gathering.shrunkParts.push_back(
        {prefixFileName(count.prefix), count.prefix, before, count.entries});
  }
}

// Packs what the gather hands out; false when it refuses, with the refusal
// noted. Per prefix, the screen shows the prefix being packed.
bool packGathered(Gathering& gathering, const BlockStore& store, Progress& progress,
                  const OwnFiles& names) {
  Gather gather;
  beginGather(gather, store, progress, names);
  GatheredPiece piece;
  PrefixFileCount count;
  for (;;) {
    switch (nextGathered(gather, piece)) {
      case GatherStep::prefix:
        if (gather.fullText) break;
        notePrefix(progress, piece.prefix);
        noteShrunkPrefix(gathering, store, count);
        count = {gather.hasTextFile[piece.prefix] ? piece.prefix : int16_t{0}, 0};
        break;
      case GatherStep::entry:
        addEntry(gathering.builder, progress, piece.words, piece.text);
        ++count.entries;
        break;
      case GatherStep::entries:
      case GatherStep::storedRun:
        addStoredEntries(gathering.builder, progress, piece.prefix, piece.run.block,
                         piece.run.marks, piece.run.count);
        count.entries += static_cast<int32_t>(piece.run.count);
        break;
      case GatherStep::end:
        noteShrunkPrefix(gathering, store, count);
        gathering.userTextFiles = std::move(gather.filesRead);
        return true;
      case GatherStep::refused:
        gathering.refusal = std::move(gather.refusal);
        return false;
    }
  }
}

bool isAsRead(const ReadTextFile& file) {
  return identifyName(file.name) == file.identity;
}

// A file under the name read again from start to end.
struct ReadAgain {
  FileIdentity opened;
  uint64_t hash = 0;
  bool unchanged = false;  // the same identity once its bytes are hashed
};

ReadAgain readAgain(const std::string& name) {
  openEditedTextFile(name, kTextFileNumber);
  ReadAgain again{.opened = identifyFile(kTextFileNumber)};
  again.hash = hashOfAllBytes(kTextFileNumber);
  again.unchanged = identifyFile(kTextFileNumber) == again.opened;
  closeFiles({kTextFileNumber});
  return again;
}

// The file under its name still holds the bytes read, checked once more
// just before the commit. Its identity alone misses a save that keeps the
// size within one tick of the file system's clock (a second on some), in
// place or through a freed inode: what was read may then hold half of each
// version. A name that lost its file needs no reading.
bool holdsWhatWasRead(const ReadTextFile& file) {
  if (!isAsRead(file)) return false;
  const ReadAgain again = readAgain(file.name);
  return again.unchanged && again.opened == file.identity && again.hash == file.hash;
}

// A file saved while it was read, or after, before the commit: the new
// store would hold a state the user never saved, or lack what was saved.
bool refuseChangedFile(Gathering& gathering) {
  for (const ReadTextFile& file : gathering.userTextFiles) {
    if (!holdsWhatWasRead(file)) {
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

// The file under the aside name is the one read when it is the same file of
// the same size and modification time, unchanged while its bytes are hashed,
// and they hash as they did when they were read. Its change time is compared
// across the hashing only: the rename aside moved it.
// Its bytes are hashed once more, not taken from the check before the
// commit: a save in that while, within one tick, would not show otherwise.
bool isSameAsRead(const std::string& aside, const ReadTextFile& file) {
  ReadAgain again = readAgain(aside);
  again.opened.changedSeconds = file.identity.changedSeconds;
  again.opened.changedNanoseconds = file.identity.changedNanoseconds;
  return again.unchanged && again.opened == file.identity && again.hash == file.hash;
}

// A changed file goes back to its name; where a new file was saved under it
// meanwhile, the changed one stays aside.
void putBack(Commit& commit, const ReadTextFile& file, std::vector<KeptFile>& keptFiles) {
  const std::string aside = lastStep(commit).other.name;
  const int error = takeBackLastStep(commit);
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
// meanwhile is a new one, left alone. A failure puts the file back, so that
// the run's last line counts it among the files left, and the error names
// it as the user knows it.
void removeTextFile(Commit& commit, const ReadTextFile& file, std::vector<KeptFile>& keptFiles) {
  if (!isAsRead(file)) {
    if (identifyName(file.name)) keptFiles.push_back({file.name, {}});
    return;
  }
  if (!moveAside(commit, currentPlace(file.name),
                 {kCurrentDirectory, joinText(file.name, kRemovedSuffix)})) {
    return;
  }
  if (isSameAsRead(lastStep(commit).other.name, file)) {
    removeSetAside(commit);
  } else {
    putBack(commit, file, keptFiles);
  }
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

// The names the text files the update reads are set aside under.
std::vector<std::string> textFilesAside(const OwnFiles& names) {
  std::vector<std::string> asideNames;
  if (hasName(names, kFullTextFileName)) {
    asideNames.push_back(kFullTextFileName + std::string(kRemovedSuffix));
    return asideNames;
  }
  for (const int16_t prefix : textFilePrefixes(names)) {
    asideNames.push_back(prefixFileName(prefix) + std::string(kRemovedSuffix));
  }
  return asideNames;
}

bool hasUserTextFile(const OwnFiles& names) {
  return hasName(names, kFullTextFileName) || !textFilePrefixes(names).empty();
}

void checkNamesBeforeUpdate(const OwnFiles& names, Where where) {
  refuseUnfitNames(textFilesAside(names), where);
}

UpdateResult updateStore(const BlockStore& store, Progress& progress, const OwnFiles& names) {
  // Every buffered line of an earlier job goes out before anything is renamed.
  closeFiles();
  const NewStore newStore = beginNewStore(textFilesAside(names), store.blockCount > 0);
  // After the backup is made, so that one left by an earlier run stops the
  // update first (58).
  if (std::optional<UpdateRefusal> refusal = refusalBeforeLines(store, names)) {
    abandonRun();
    return {.outcome = UpdateOutcome::refused,
            .refusal = std::move(*refusal),
            .keptFiles = {},
            .shrunkParts = {}};
  }
  Gathering gathering;
  // The prefixes without a text file are carried over from the backup.
  if (!hasName(names, kFullTextFileName)) {
    openFile(kBackupFileName, FileMode::random, kBlockFileNumber, kBlockSize);
  }
  const bool packed = packGathered(gathering, store, progress, names);
  // The disk takes both new files while each text file is read again.
  if (packed && !builtEntries(gathering.builder).empty()) {
    flushBlock(gathering.builder, progress);
    startWritingOut(kNewBlockFileNumber);
    startWritingOut(kNewIndexFileNumber);
  }
  if (!packed || refuseChangedFile(gathering)) {
    // As a failed run: what this run wrote goes, the old store and every
    // text file stay.
    abandonRun();
    return {.outcome = UpdateOutcome::refused,
            .refusal = gathering.refusal,
            .keptFiles = {},
            .shrunkParts = {}};
  }
  // With no entry at all there is nothing to pack (5), and the old store
  // stays; the error names the block file that would have been empty.
  if (gathering.builder.blocksWritten == 0) {
    raiseFileError(kErrorIllegalFunctionCall, kBlockFileName, Where::current());
  }
  const int32_t blocksWritten = gathering.builder.blocksWritten;
  if (hasName(names, kFullTextFileName) && isShrunk(store.blockCount, blocksWritten)) {
    gathering.shrunkParts.push_back({kFullTextFileName, 0, store.blockCount, blocksWritten});
  }
  putNewStoreOnDisk();
  // From here end signals wait until the run ends, never to be let in: the
  // commit and the removals after it are never cut in two, and the run ends
  // as the job leaves it, by the finish or by the error stop, so that its
  // status tells whether the store changed.
  Commit commit;
  commitNewStore(commit, newStore, namesOf(gathering.userTextFiles));
  // Only now does a store on disk hold their lines. Each text file is set
  // aside and checked in a step of its own, settled before the next.
  UpdateResult result;
  for (const ReadTextFile& file : gathering.userTextFiles) {
    removeTextFile(commit, file, result.keptFiles);
  }
  keepBackupAsOld(newStore);
  result.shrunkParts = std::move(gathering.shrunkParts);
  return result;
}

}  // namespace telvorin
