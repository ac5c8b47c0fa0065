// Writing a new store beside the old one and putting it in place, so that
// TELVORIN.DAT is at every moment the whole old or the whole new block file,
// whatever ends the run: a run-time error, a signal, SIGKILL or a power loss.
//
//   TELVORIN.DAT      the old block file until the new one is renamed over it
//   TELVORIN.BAK      a second name of the old block file while the job runs
//   TELVORIN.DAT.new  the new block file being written (#4)
//   TELVORIN.CTR.new  the new index being written (#3, an `output` file)
//   TELVORIN.CTR.old  the old index, set aside while the block file changes
//   TELVORIN.OLD      the old block file once the update is complete (the
//                     backup renamed); the generations before it move up
//                     one, to TELVORIN.OLD.2 to TELVORIN.OLD.5, just before
//                     the commit, so that TELVORIN.OLD is free for it
//
// A store without TELVORIN.CTR is whole: the next start rebuilds the index
// from the blocks, and for a block file written here that gives the index
// written with it, byte for byte.
//
// Where TELVORIN.DAT or TELVORIN.CTR is a symbolic link, the new file and the
// set-aside index lie beside the link's target and take its place, so that
// the link leads to the new store; TELVORIN.BAK stays a second name in this
// directory, and a target on another file system is refused (74) before
// anything is changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/commit.h"
#include "services/places.h"
#include "services/run_time_error.h"

namespace telvorin {

// The names for the store's own files in this directory.
inline constexpr char kPendingBlockFileName[] = "TELVORIN.DAT.new";
inline constexpr char kSetAsideIndexFileName[] = "TELVORIN.CTR.old";
inline constexpr std::string_view kSetAsideSuffix = ".old";

// The stores replaced by complete updates: TELVORIN.OLD the last one, then
// TELVORIN.OLD.2 to TELVORIN.OLD.5, the oldest.
inline constexpr int kGenerations = 5;
std::string generationName(int generation);

// What a TELVORIN.BAK left by an earlier run is, carried in place of an errno
// by the error 58 that stops the update, so that its plain line can tell the
// one command that is right for it. A text file set aside by an update that
// was cut short (NAME.gone) stops it in the same way.
inline constexpr int kBackupOfThisStore = -2;  // a second name of TELVORIN.DAT, or empty
inline constexpr int kBackupToKeep = -3;       // a store of its own; TELVORIN.OLD is free
inline constexpr int kBackupBesideOld = -4;    // a store of its own; TELVORIN.OLD is taken
inline constexpr int kTextFileSetAside = -5;
// Which of the marks above a TELVORIN.BAK present is.
int markOfBackup();

// Where the files of an update live: the places of the block and index files
// (see placeOf), and the new block file and set-aside index beside them.
struct NewStore {
  Place blocks;
  Place index;
  Place pendingBlocks;
  Place setAsideIndex;
  // An empty store, a new one being started, is not kept as a generation.
  bool keepsOld = true;
};

// Keeps the old block file as TELVORIN.BAK (error 58 when that name exists,
// and nothing is changed) and opens the new block file (#4) and the new index
// file (#3), which keep the permission bits of the old ones. Before that,
// every name the update will replace, rename or remove is looked at as
// modeToKeep does: a read-only store, or anything under those names that is
// not the runner's to replace, is refused (75) before anything is changed;
// so is anything under the names textFilesAside, the set-aside names of the
// text files to be read (58 for a file). Everything made here is removed if
// the run fails before the commit; a backup that was there already is never
// removed.
NewStore beginNewStore(const std::vector<std::string>& textFilesAside, bool keepsOld,
                       Where where = Where::current());
// The look of beginNewStore before anything is changed, for a run that only
// foresees the update: the same stops (75, 58) for the same names.
void refuseUnfitNames(const std::vector<std::string>& textFilesAside,
                      Where where = Where::current());
// Puts both new files on disk and closes every block file: what comes
// before the commit.
void putNewStoreOnDisk(Where where = Where::current());
// Puts both new files in place, as steps of the update's commit, which holds
// the end signals to the end of the run; a run-time error before the new
// block file has its name leaves the old store as it was (the generations
// moved up one, should it come after they are), and one after it leaves the
// old store as TELVORIN.BAK, as the run's state notes. textFilesRead are the
// user's files read into the new store, to be removed after it.
void commitNewStore(Commit& commit, const NewStore& store,
                    const std::vector<std::string>& textFilesRead, Where where = Where::current());
// The last step of a complete update: the backup becomes TELVORIN.OLD, so
// that the store replaced can be put back by hand; an empty one goes.
void keepBackupAsOld(const NewStore& store, Where where = Where::current());

}  // namespace telvorin
