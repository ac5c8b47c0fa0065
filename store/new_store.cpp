#include "store/new_store.h"

#include <cerrno>
#include <string>
#include <vector>

#include "services/commit.h"
#include "services/files.h"
#include "services/run_state.h"
#include "services/system.h"
#include "services/undo.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

// Each generation up to the first name that is free moves up one, the
// oldest first, so that TELVORIN.OLD is free; with all five present the
// oldest is replaced. Each step is one rename: every generation is at every
// moment under one of the names.
void moveGenerationsUp(Where where) {
  int free = 1;
  while (free < kGenerations && isPresent(currentPlace(generationName(free)), where)) ++free;
  for (int generation = free - 1; generation >= 1; --generation) {
    moveOver(currentPlace(generationName(generation)), currentPlace(generationName(generation + 1)),
             where);
  }
}

}  // namespace

// Anything under a name the update will replace, rename or remove must be
// the runner's to replace (75), and a backup or a text file set aside that
// an earlier run left stops it (58), before anything is changed: a failure
// after the commit would leave the old store without a name to find it by.
void refuseUnfitNames(const std::vector<std::string>& textFilesAside, Where where) {
  const Place blocks = placeOf(kBlockFileName, where);
  const Place index = placeOf(kIndexFileName, where);
  modeToKeep(blocks, where);
  modeToKeep(placeOf(kBackupFileName, where), where);
  if (isPresent(currentPlace(kBackupFileName), where)) {
    raiseFileError(kErrorFileExists, kBackupFileName, where, markOfBackup());
  }
  for (int generation = 1; generation <= kGenerations; ++generation) {
    modeToKeep(placeOf(generationName(generation), where), where);
  }
  for (const Place& leftover :
       {besidePlace(blocks, kPendingSuffix), besidePlace(index, kPendingSuffix),
        besidePlace(index, kSetAsideSuffix)}) {
    refuseForeignLeftover(leftover, where);
  }
  for (const std::string& aside : textFilesAside) {
    modeToKeep(placeOf(aside, where), where);
    if (isPresent(currentPlace(aside), where))
      raiseFileError(kErrorFileExists, aside, where, kTextFileSetAside);
  }
}

std::string generationName(int generation) {
  std::string name = kOldBlockFileName;
  if (generation > 1) name += "." + std::to_string(generation);
  return name;
}

int markOfBackup() {
  struct stat backup {};
  struct stat blocks {};
  // A link that leads nowhere holds nothing.
  if (systemStatusAt(kCurrentDirectory, kBackupFileName, &backup, true) != 0) {
    return kBackupOfThisStore;
  }
  const bool sameFile = systemStatusAt(kCurrentDirectory, kBlockFileName, &blocks, true) == 0 &&
                        blocks.st_dev == backup.st_dev && blocks.st_ino == backup.st_ino;
  if (sameFile || backup.st_size == 0) return kBackupOfThisStore;
  struct stat old {};
  if (systemStatusAt(kCurrentDirectory, kOldBlockFileName, &old, false) != 0 && errno == ENOENT) {
    return kBackupToKeep;
  }
  return kBackupBesideOld;
}

NewStore beginNewStore(const std::vector<std::string>& textFilesAside, bool keepsOld, Where where) {
  NewStore store;
  store.blocks = placeOf(kBlockFileName, where);
  store.index = placeOf(kIndexFileName, where);
  store.pendingBlocks = besidePlace(store.blocks, kPendingSuffix);
  store.setAsideIndex = besidePlace(store.index, kSetAsideSuffix);
  store.keepsOld = keepsOld;
  refuseUnfitNames(textFilesAside, where);
  const std::optional<mode_t> blocksMode = modeToKeep(store.blocks, where);
  const Place backup = currentPlace(kBackupFileName);
  // A second name, not a rename: TELVORIN.DAT keeps the old store until the
  // new one replaces it, and a backup left by an earlier run stops the update
  // here (58), before anything has been changed. An end signal waits while
  // the link is made and registered, so that a backup made here is never
  // left behind and one that was there already is never taken for ours.
  {
    Commit backupMade{CommitHold::whileItLasts};
    makeSecondName(backupMade, store.blocks, backup, where);
    addUndoPath(backup);
    settleCommit(backupMade);
  }
  openNewFileAt(store.pendingBlocks, kNewBlockFileNumber, kBlockSize, where);
  if (blocksMode) setFileMode(kNewBlockFileNumber, *blocksMode, where);
  openFileAt(store.index, FileMode::output, kNewIndexFileNumber, 0, where);
  replaceWithoutKeeping(kNewIndexFileNumber, where);
  return store;
}

void putNewStoreOnDisk(Where where) {
  // The data of both new files reach the disk before either takes a name:
  // after a power loss a name must never stand for a partly written file.
  // The index is complete: closed, it is on disk and waits for its name.
  syncFile(kNewBlockFileNumber, where);
  closeFiles({kNewIndexFileNumber}, where);
  // Nothing more goes into the block files; renamed and removed closed.
  closeFiles({kBlockFileNumber, kNewBlockFileNumber}, where);
}

void commitNewStore(Commit& commit, const NewStore& store,
                    const std::vector<std::string>& textFilesRead, Where where) {
  if (store.keepsOld) moveGenerationsUp(where);
  // The old index leaves its name first, and on disk, so that the new block
  // file is never paired with it, not even after a crash between the renames.
  // It is kept under a second name until the new block file is in place; a
  // failure before gives it its name back, and one where it never left its
  // name removes the second. Should that fail too, the old store is left
  // without index, which the next start rebuilds.
  setAside(commit, store.index, store.setAsideIndex, where);
  syncDirectory(store.index.directory, where);
  // The commit: one rename turns the old store into the new one.
  replaceFile(store.pendingBlocks, store.blocks, where);
  settleCommit(commit);
  // The old store is under this name alone now: no failure removes it.
  const Place backup = currentPlace(kBackupFileName);
  dropUndoPath(backup);
  noteStoreUpdated(textFilesRead, kBackupFileName);
  dropUndoPath(store.pendingBlocks);
  // From here the old index is of no use; a failure removes it with the rest.
  addUndoPath(store.setAsideIndex);
  // The new index takes its name; until then the store is whole without one.
  commitPendingFiles(where);
  if (store.blocks.directory != store.index.directory) {
    syncDirectory(store.blocks.directory, where);
  }
  removeFile(store.setAsideIndex, where);
  dropUndoPath(store.setAsideIndex);
}

void keepBackupAsOld(const NewStore& store, Where where) {
  const Place backup = currentPlace(kBackupFileName);
  if (!store.keepsOld) {
    removeFile(backup, where);
    noteOldStoreKeptAs({});
  } else {
    // TELVORIN.OLD is free: the generations moved up before the commit.
    if (systemRenameAt(kCurrentDirectory, kBackupFileName, kCurrentDirectory, kOldBlockFileName,
                       true) != 0) {
      raiseSystemError(SystemCall::rename, errno, where, kOldBlockFileName);
    }
    noteOldStoreKeptAs(kOldBlockFileName);
  }
  // A backup that came back after a power loss would stop the next update.
  syncDirectory(kCurrentDirectory, where);
}

}  // namespace telvorin
