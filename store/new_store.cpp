#include "store/new_store.h"

#include <cerrno>

#include "services/files.h"
#include "services/run_state.h"
#include "services/system.h"
#include "services/undo.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

// Gives the old index its name back when the run fails between setting it
// aside and the new block file taking its place; when the index never left
// its name, the second name goes. It runs as the failure unwinds, before the
// error stop, and cannot raise: if the rename fails too, the old store is
// left without index, which the next start rebuilds.
struct IndexSetAside {
  const NewStore& store;
  bool replaced = false;
  ~IndexSetAside() {
    if (replaced) return;
    const Place& setAside = store.setAsideIndex;
    const Place& index = store.index;
    if (systemRenameAt(setAside.directory, setAside.name.c_str(), index.directory,
                       index.name.c_str(), true) != 0 &&
        errno == EEXIST) {
      systemUnlinkAt(setAside.directory, setAside.name.c_str());
    }
  }
};

// End signals wait while this lives, also when a failure unwinds through it.
struct EndSignalsHeld {
  EndSignalsHeld() { systemHoldEndSignals(true); }
  ~EndSignalsHeld() { systemHoldEndSignals(false); }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
};

}  // namespace

NewStore beginNewStore(Where where) {
  NewStore store;
  store.blocks = placeOf(kBlockFileName, where);
  store.index = placeOf(kIndexFileName, where);
  store.pendingBlocks = besidePlace(store.blocks, kPendingSuffix);
  store.setAsideIndex = besidePlace(store.index, ".old");
  const std::optional<mode_t> blocksMode = modeToKeep(store.blocks, where);
  const Place backup = currentPlace(kBackupFileName);
  // A second name, not a rename: TELVORIN.DAT keeps the old store until the
  // new one replaces it, and a backup left by an earlier run stops the update
  // here (58), before anything has been changed. An end signal waits while
  // the link is made and registered, so that a backup made here is never
  // left behind and one that was there already is never taken for ours.
  {
    const EndSignalsHeld held;
    linkFile(store.blocks, backup, where);
    addUndoPath(backup);
  }
  openNewFileAt(store.pendingBlocks, kNewBlockFileNumber, kBlockSize, where);
  if (blocksMode) setFileMode(kNewBlockFileNumber, *blocksMode, where);
  openFileAt(store.index, FileMode::output, kNewIndexFileNumber, 0, where);
  replaceWithoutKeeping(kNewIndexFileNumber, where);
  return store;
}

void commitNewStore(const NewStore& store, const std::vector<std::string>& textFilesRead,
                    Where where) {
  // The data of both new files reach the disk before either takes a name:
  // after a power loss a name must never stand for a partly written file.
  // The index is complete: closed, it is on disk and waits for its name.
  syncFile(kNewBlockFileNumber, where);
  closeFiles({kNewIndexFileNumber}, where);
  // Nothing more goes into the block files; renamed and removed closed.
  closeFiles({kBlockFileNumber, kNewBlockFileNumber}, where);
  // From here end signals wait until the run ends, never to be let in: the
  // commit and the removals after it are never cut in two, and the run ends
  // as the job leaves it, by the finish or by the error stop, so that its
  // status tells whether the store changed.
  systemHoldEndSignals(true);
  // The old index leaves its name first, and on disk, so that the new block
  // file is never paired with it, not even after a crash between the renames.
  // It is kept under a second name until the new block file is in place.
  removeFile(store.setAsideIndex, where);
  linkFile(store.index, store.setAsideIndex, where);
  IndexSetAside setAside{store};
  removeFile(store.index, where);
  syncDirectory(store.index.directory, where);
  // The commit: one rename turns the old store into the new one.
  replaceFile(store.pendingBlocks, store.blocks, where);
  setAside.replaced = true;
  noteStoreUpdated(textFilesRead);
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

void keepBackupAsOld(Where where) {
  const Place backup = currentPlace(kBackupFileName);
  const Place old = currentPlace(kOldBlockFileName);
  // An earlier TELVORIN.OLD goes first: were it a second name of the old
  // block file, a rename onto it would leave TELVORIN.BAK as it was. A run
  // cut short between the two leaves TELVORIN.BAK, as any cut update does.
  removeFile(old, where);
  replaceFile(backup, old, where);
  dropUndoPath(backup);
  // A backup that came back after a power loss would stop the next update.
  syncDirectory(kCurrentDirectory, where);
}

}  // namespace telvorin
