// The commit: the one home of the renames that put a job's finished files in
// place of the ones they replace, of their taking back when the job fails,
// and of the end signals held meanwhile. Each job says what it stages and in
// which order; how each name changes hands, and how it is given back, is
// decided here.
//
// A job's commit runs so:
//   1. Stage. Each new file is written whole beside its name (NAME.new) and
//      put on disk before any name is given: after a power loss a name never
//      stands for a partly written file.
//   2. Hold. A Commit holds the end signals from its first moment (from the
//      first name given), in the common case to the end of the run: the
//      commit is never cut in two, and the run ends by the finish or the
//      error stop, whose status tells what changed.
//   3. Name, in the job's order. Each step is one rename or one second name,
//      and notes how a failure takes it back: a file taken off a name gets a
//      second name first (kept, set aside), so that its way back is one
//      rename.
//   4. Put the directories' entries on disk.
//   5. Settle: from then on what the steps did stands, and what they set
//      aside stays for the job to keep or remove (once it has checked it).
//      Until then a failure that unwinds through the Commit takes its steps
//      back, the last first, raising nothing, removes the staged files not
//      yet named, and puts their directories on disk: a failed commit changes
//      nothing.
//
// What holds of the directory between any two system calls, whatever ends
// the run (an error, a signal, SIGKILL, a power loss):
//   - a name stands for a whole file, the one it had or the new one; a
//     partly written file has only its pending name;
//   - a file that may hold work is under one name at least: nothing is
//     removed before the rename that replaces it, and a file set aside is
//     removed only once the job has checked it is the one it means to
//     remove (the text file read, byte for byte);
//   - a kept name (NAME.kept, NAME.kept.2, ...) is never replaced: a new one
//     takes the next free number;
//   - of the store: TELVORIN.DAT is the whole old or the whole new block
//     file; each generation (TELVORIN.OLD, TELVORIN.OLD.2 to .5) is under one
//     of the names at every instant, each moved up by one rename that
//     replaces; once the new store is in place TELVORIN.BAK stays until the
//     new TELVORIN.DAT and TELVORIN.CTR both are; the old index leaves its
//     name before the new block file takes its own, so that the new blocks
//     are never paired with it, and a store without TELVORIN.CTR is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/files.h"
#include "services/places.h"
#include "services/run_time_error.h"

namespace telvorin {

// How long a Commit holds the end signals: to the end of the run (a commit
// of files the user may have worked on), or while it lasts (a step of one
// name that is safe to be ended after).
enum class CommitHold : uint8_t { toTheEndOfTheRun, whileItLasts };

struct StagedFile {
  Place bytes;        // where it was written, whole and on disk
  Place destination;  // the name it takes
  // The file it replaces is kept under the first free kept name when its
  // bytes differ: the new file may lack edits of the user's. Without, it is
  // replaced outright: the new file is derived anew from others (the index)
  // and is as good as the old one, also after a failure.
  bool keepReplaced = true;
};

// How a failure takes a step back.
enum class StepBack : uint8_t {
  removeNew,         // the file now under name stood where none was
  removeSecondName,  // the second name other, made beside name
  renameBack,        // other gets name back, over the new file there
  renameBackBeside,  // other gets name back, unless a file took it meanwhile
};

struct CommitStep {
  StepBack back = StepBack::removeNew;
  Place name;
  Place other;
};

// One commit: the end signals held while it lives, the files staged in the
// order they take their names, and the steps a failure takes back. A Commit
// that goes while steps are left takes them back: every job settles its
// steps before it leaves one.
struct Commit {
  explicit Commit(CommitHold hold = CommitHold::toTheEndOfTheRun);
  ~Commit();
  Commit(const Commit&) = delete;
  Commit& operator=(const Commit&) = delete;

  CommitHold hold;
  std::vector<StagedFile> staged;
  size_t named = 0;  // staged files that stand under their names
  std::vector<CommitStep> steps;
};

// The files the commit gives their names at giveStagedNames, in the order
// they take them.
void stageFiles(Commit& commit, std::vector<StagedFile> files);
// Gives every staged file its name, in order, then puts their directories'
// entries on disk once. The kept names of the files replaced are returned;
// each stays after the commit.
std::vector<KeptOldVersion> giveStagedNames(Commit& commit, Where where = Where::current());

// A second name for an existing file; taken back by removing it. Error 58
// when anything has the new name (see linkFile).
void makeSecondName(Commit& commit, const Place& existing, const Place& secondName,
                    Where where = Where::current());
// The file leaves its name for a second name aside, through a link, so that
// it is under one name at every instant: whatever stands aside is a killed
// run's leftover (one not of the program's is refused before the job
// begins) and goes first. Taken back by renaming it back, unless a file
// took the name meanwhile.
void setAside(Commit& commit, const Place& file, const Place& aside,
              Where where = Where::current());
// The file leaves its name for the name aside in one rename that never
// replaces; false, with nothing done, when no file has the name. Taken back
// as setAside is.
bool moveAside(Commit& commit, Place&& file, Place&& aside, Where where = Where::current());
// The last step not taken back or settled.
const CommitStep& lastStep(const Commit& commit);
// from takes the name to, in one rename that replaces, never taken back:
// the file under to is one the job keeps under another name, or means to
// drop. A second name of the same file left under from (a rename between
// two names of one file does nothing) goes.
void moveOver(const Place& from, const Place& to, Where where = Where::current());

// Takes the last step back now, raising nothing: 0, or the errno of the
// rename or removal that failed (EEXIST: a file took the name meanwhile,
// and the one set aside stays aside).
int takeBackLastStep(Commit& commit);
// Removes the file the last step set aside, and settles that step. A
// failure raises, naming the file by the name it had, and leaves the step
// to be taken back.
void removeSetAside(Commit& commit, Where where = Where::current());
// What the steps did stands: no failure from now on takes them back.
void settleCommit(Commit& commit);

// Lets the end signals in that a commit held to the end of the run: only
// before any job has begun, after a commit of files that hold nobody's work
// (the rebuilt index).
void letEndSignalsIn();

}  // namespace telvorin
