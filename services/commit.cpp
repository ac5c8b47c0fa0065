#include "services/commit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "services/file_table.h"
#include "services/files.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

// Both open files hold the same bytes: their sizes first, then contents.
bool sameOpenBytes(int one, int other) {
  struct stat oneStatus {};
  struct stat otherStatus {};
  if (systemFileStatus(one, &oneStatus) != 0 || systemFileStatus(other, &otherStatus) != 0 ||
      oneStatus.st_size != otherStatus.st_size) {
    return false;
  }
  constexpr size_t kChunk = 1 << 16;
  std::vector<char> oneBytes(kChunk);
  std::vector<char> otherBytes(kChunk);
  for (off_t offset = 0; offset < oneStatus.st_size;) {
    const ssize_t got = systemReadAt(one, oneBytes.data(), kChunk, offset);
    if (got <= 0 || systemReadAt(other, otherBytes.data(), got, offset) != got ||
        std::memcmp(oneBytes.data(), otherBytes.data(), got) != 0) {
      return false;
    }
    offset += got;
  }
  return true;
}

// A file that cannot be read counts as different: it is kept, not lost.
bool holdSameBytes(const Place& one, const Place& other) {
  const int oneFile = systemOpenAt(one.directory, one.name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (oneFile < 0) return false;
  const int otherFile = systemOpenAt(other.directory, other.name.c_str(), O_RDONLY | O_NOFOLLOW);
  const bool same = otherFile >= 0 && sameOpenBytes(oneFile, otherFile);
  if (otherFile >= 0) systemClose(otherFile);
  systemClose(oneFile);
  return same;
}

int renameAt(const Place& from, const Place& to, bool noReplace) {
  return systemRenameAt(from.directory, from.name.c_str(), to.directory, to.name.c_str(),
                        noReplace) == 0
             ? 0
             : errno;
}

int removeAt(const Place& place) {
  return systemUnlinkAt(place.directory, place.name.c_str()) == 0 ? 0 : errno;
}

int takeBack(const CommitStep& step) {
  switch (step.back) {
    case StepBack::removeNew:
      return removeAt(step.name);
    case StepBack::removeSecondName:
      return removeAt(step.other);
    case StepBack::renameBack:
      return renameAt(step.other, step.name, false);
    case StepBack::renameBackBeside:
      return renameAt(step.other, step.name, true);
  }
  return 0;
}

// syncDirectory with nothing to say on failure: it follows a failure already
// on its way.
void syncDirectoryQuietly(int directory) {
  const bool current = directory == kCurrentDirectory;
  const int handle = current ? systemOpen(".", O_RDONLY | O_DIRECTORY) : directory;
  if (handle < 0) return;
  systemSync(handle);
  if (current) systemClose(handle);
}

// Whether the staged file is the first of those staged to take its name in
// its directory: each directory is put on disk once, and most commits name
// files in one directory alone.
bool firstInItsDirectory(const Commit& commit, size_t index) {
  const int directory = commit.staged[index].destination.directory;
  for (size_t earlier = 0; earlier < index; ++earlier) {
    if (commit.staged[earlier].destination.directory == directory) return false;
  }
  return true;
}

// Every step taken back, the last first, and the staged files not yet named
// removed, then the staged files' directories put on disk: it runs as a
// failure unwinds and raises nothing. A file whose name cannot be given back
// stays under its second name.
void rollBack(Commit& commit) {
  for (auto step = commit.steps.rbegin(); step != commit.steps.rend(); ++step) takeBack(*step);
  for (size_t index = commit.named; index < commit.staged.size(); ++index) {
    const Place& bytes = commit.staged[index].bytes;
    systemUnlinkAt(bytes.directory, bytes.name.c_str());
    dropUndoPath(bytes);
  }
  for (size_t index = 0; index < commit.staged.size(); ++index) {
    if (firstInItsDirectory(commit, index)) {
      syncDirectoryQuietly(commit.staged[index].destination.directory);
    }
  }
}

// Compared before any second name is made, so that a file under the name
// as the job writes it takes no kept name. A file derived anew is as good
// as the one it replaces, and stays after a failure.
void giveName(Commit& commit, const StagedFile& file, std::vector<KeptOldVersion>& kept,
              Where where) {
  const Place& destination = file.destination;
  const bool asGood = !file.keepReplaced || holdSameBytes(destination, file.bytes);
  std::optional<Place> keptAs;
  if (!asGood) keptAs = keepOldVersion(destination, where);
  if (keptAs) commit.steps.push_back({StepBack::removeSecondName, destination, *keptAs});
  const int error = renameAt(file.bytes, destination, false);
  if (error != 0) raiseSystemError(SystemCall::rename, error, where, destination.name);
  dropUndoPath(file.bytes);
  if (keptAs) {
    commit.steps.back().back = StepBack::renameBack;
    kept.push_back({destination.name, keptAs->name});
  } else if (!asGood) {
    commit.steps.push_back({StepBack::removeNew, destination, {}});
  }
}

}  // namespace

Commit::Commit(CommitHold holdKind) : hold(holdKind) {
  systemHoldEndSignals(true);
}

Commit::~Commit() {
  if (!steps.empty() || named < staged.size()) rollBack(*this);
  if (hold == CommitHold::whileItLasts) systemHoldEndSignals(false);
}

void stageFiles(Commit& commit, std::vector<StagedFile> files) {
  commit.staged = std::move(files);
  commit.named = 0;
}

std::vector<KeptOldVersion> giveStagedNames(Commit& commit, Where where) {
  std::vector<KeptOldVersion> kept;
  for (; commit.named < commit.staged.size(); ++commit.named) {
    giveName(commit, commit.staged[commit.named], kept, where);
  }
  for (size_t index = 0; index < commit.staged.size(); ++index) {
    if (firstInItsDirectory(commit, index)) {
      syncDirectory(commit.staged[index].destination.directory, where);
    }
  }
  return kept;
}

void makeSecondName(Commit& commit, const Place& existing, const Place& secondName, Where where) {
  linkFile(existing, secondName, where);
  commit.steps.push_back({StepBack::removeSecondName, existing, secondName});
}

void setAside(Commit& commit, const Place& file, const Place& aside, Where where) {
  removeFile(aside, where);
  makeSecondName(commit, file, aside, where);
  removeFile(file, where);
  commit.steps.back().back = StepBack::renameBackBeside;
}

bool moveAside(Commit& commit, Place&& file, Place&& aside, Where where) {
  const int error = renameAt(file, aside, true);
  if (error == ENOENT) return false;
  if (error != 0) raiseSystemError(SystemCall::rename, error, where, aside.name);
  commit.steps.push_back({StepBack::renameBackBeside, std::move(file), std::move(aside)});
  return true;
}

const CommitStep& lastStep(const Commit& commit) {
  return commit.steps.back();
}

void moveOver(const Place& from, const Place& to, Where where) {
  replaceFile(from, to, where);
  if (isPresent(from, where)) removeFile(from, where);
}

int takeBackLastStep(Commit& commit) {
  if (commit.steps.empty()) return 0;
  const CommitStep step = std::move(commit.steps.back());
  commit.steps.pop_back();
  return takeBack(step);
}

void removeSetAside(Commit& commit, Where where) {
  const CommitStep& step = commit.steps.back();
  const int error = removeAt(step.other);
  if (error != 0 && error != ENOENT)
    raiseSystemError(SystemCall::unlink, error, where, step.name.name);
  commit.steps.pop_back();
}

void settleCommit(Commit& commit) {
  commit.steps.clear();
  commit.named = commit.staged.size();
}

void letEndSignalsIn() {
  systemHoldEndSignals(false);
}

}  // namespace telvorin
