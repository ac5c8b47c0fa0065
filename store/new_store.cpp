#include "store/new_store.h"

#include "services/files.h"
#include "services/system.h"
#include "services/undo.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

// Gives the old index its name back when the run fails between setting it
// aside and the new block file taking its place. It runs as the failure
// unwinds, before the error stop removes the second name, and cannot raise:
// if this rename fails too, the old store is left without index, which the
// next start rebuilds.
struct IndexSetAside {
  bool replaced = false;
  ~IndexSetAside() {
    if (!replaced) systemRename(kSetAsideIndexFileName, kIndexFileName, true);
  }
};

}  // namespace

void beginNewStore(Where where) {
  // A second name, not a rename: TELVORIN.DAT keeps the old store until the
  // new one replaces it, and a backup left by an earlier run stops the update
  // here, before anything has been changed.
  linkFile(kBlockFileName, kBackupFileName, where);
  addUndoPath(kBackupFileName);
  // A leftover of a killed run is ours; a `random` file would keep its bytes.
  removeFile(kPendingBlockFileName, where);
  addUndoPath(kPendingBlockFileName);
  openFile(kPendingBlockFileName, FileMode::random, kNewBlockFileNumber, kBlockSize, where);
  openFile(kIndexFileName, FileMode::output, kNewIndexFileNumber, 0, where);
}

void commitNewStore(Where where) {
  // The data of both new files reach the disk before either takes a name:
  // after a power loss a name must never stand for a partly written file.
  syncFile(kNewBlockFileNumber, where);
  syncFile(kNewIndexFileNumber, where);
  // Nothing more goes into the block files; renamed and removed closed.
  closeFiles({kBlockFileNumber, kNewBlockFileNumber}, where);
  // The old index leaves its name first, and on disk, so that the new block
  // file is never paired with it, not even after a crash between the renames.
  // It is kept under a second name until the new block file is in place.
  removeFile(kSetAsideIndexFileName, where);
  linkFile(kIndexFileName, kSetAsideIndexFileName, where);
  addUndoPath(kSetAsideIndexFileName);
  IndexSetAside setAside;
  removeFile(kIndexFileName, where);
  syncDirectory(where);
  // The commit: one rename turns the old store into the new one.
  replaceFile(kPendingBlockFileName, kBlockFileName, where);
  setAside.replaced = true;
  dropUndoPath(kPendingBlockFileName);
  // The new index takes its name; until then the store is whole without one.
  closeFiles({kNewIndexFileNumber}, where);
  syncDirectory(where);
  removeFile(kSetAsideIndexFileName, where);
  dropUndoPath(kSetAsideIndexFileName);
}

void removeBackup(Where where) {
  removeFile(kBackupFileName, where);
  dropUndoPath(kBackupFileName);
  // A backup that came back after a power loss would stop the next update.
  syncDirectory(where);
}

}  // namespace telvorin
