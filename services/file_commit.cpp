// The complete `output` files that wait for their names, and the commit that
// gives them their names.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "services/file_table.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

struct PendingFile {
  Place bytes;        // where it was written
  Place destination;  // the name it takes
  bool keepReplaced = true;
};

// In the order they were closed; commitPendingFiles names them in that order.
std::vector<PendingFile> pendingFiles;

// A name the commit gives, and how far it has come with it.
struct NameGiven {
  Place destination;
  // A file of other bytes stood under the name and has this second name,
  // which stays after the commit: edits the new file lacks are not lost.
  std::optional<Place> oldVersion;
  // The new file is as good as the one under the name, also after a failure:
  // it holds the same bytes, or it is derived anew (replaceWithoutKeeping).
  // The old one needs no second name.
  bool asGood = false;
  bool named = false;  // the new file stands under the name
};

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

std::vector<int> directoriesOfPendingFiles() {
  std::vector<int> directories;
  for (const PendingFile& pending : pendingFiles) {
    const int directory = pending.destination.directory;
    if (std::find(directories.begin(), directories.end(), directory) == directories.end())
      directories.push_back(directory);
  }
  return directories;
}

// Until every file has its name, each file replaced keeps a second name, so
// that a failure can give it back.
void nameEachPendingFile(std::vector<NameGiven>& names, Where where) {
  while (!pendingFiles.empty()) {
    const PendingFile& pending = pendingFiles.front();
    const Place& destination = pending.destination;
    names.push_back({destination, std::nullopt});
    NameGiven& name = names.back();
    // Compared before any second name is made, so that the file under the
    // name as this export writes it takes no kept name. A file derived anew
    // is as good as the one it replaces, and stays after a failure.
    name.asGood = !pending.keepReplaced || holdSameBytes(destination, pending.bytes);
    if (!name.asGood) name.oldVersion = keepOldVersion(destination, where);
    if (systemRenameAt(pending.bytes.directory, pending.bytes.name.c_str(), destination.directory,
                       destination.name.c_str(), false) != 0) {
      raiseSystemError(SystemCall::rename, errno, where, destination.name);
    }
    name.named = true;
    dropUndoPath(pending.bytes);
    pendingFiles.erase(pendingFiles.begin());
  }
}

void giveBack(const NameGiven& name) {
  const Place& destination = name.destination;
  if (name.oldVersion && name.named) {
    systemRenameAt(name.oldVersion->directory, name.oldVersion->name.c_str(), destination.directory,
                   destination.name.c_str(), false);
  } else if (name.oldVersion) {
    systemUnlinkAt(name.oldVersion->directory, name.oldVersion->name.c_str());
  } else if (name.named && !name.asGood) {
    systemUnlinkAt(destination.directory, destination.name.c_str());
  }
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

// Every name gets back the file it had and the files still pending go, so
// that a failed commit changes nothing. It runs while an error is on its way
// and raises nothing: an old version that cannot get its name back is left
// under its second name.
void rollBack(const std::vector<NameGiven>& names, const std::vector<int>& directories) {
  for (const NameGiven& name : names) giveBack(name);
  for (const PendingFile& pending : pendingFiles) {
    systemUnlinkAt(pending.bytes.directory, pending.bytes.name.c_str());
    dropUndoPath(pending.bytes);
  }
  pendingFiles.clear();
  for (const int directory : directories) syncDirectoryQuietly(directory);
}

// Once every file stands under its name, the old versions kept are those of
// other bytes than the new files': they stay, and the run names them.
std::vector<KeptOldVersion> keptOldVersions(const std::vector<NameGiven>& names) {
  std::vector<KeptOldVersion> kept;
  for (const NameGiven& name : names) {
    if (name.oldVersion) kept.push_back({name.destination.name, name.oldVersion->name});
  }
  return kept;
}

}  // namespace

void addPendingFile(Place bytes, Place destination, bool keepReplaced) {
  pendingFiles.push_back({std::move(bytes), std::move(destination), keepReplaced});
}

void dropPendingFile(const Place& destination) {
  for (auto pending = pendingFiles.begin(); pending != pendingFiles.end(); ++pending) {
    if (pending->destination != destination) continue;
    systemUnlinkAt(pending->bytes.directory, pending->bytes.name.c_str());
    pendingFiles.erase(pending);
    return;
  }
}

void forgetPendingFiles() {
  pendingFiles.clear();
}

std::vector<KeptOldVersion> commitPendingFiles(Where where) {
  if (pendingFiles.empty()) return {};
  // From the first name given to the end of the run end signals wait, never
  // to be let in: the commit is never cut in two, and the run ends as the job
  // leaves it, by the finish or the error stop, so that its status tells
  // whether the files changed.
  systemHoldEndSignals(true);
  const std::vector<int> directories = directoriesOfPendingFiles();
  std::vector<NameGiven> names;
  try {
    nameEachPendingFile(names, where);
    for (const int directory : directories) syncDirectory(directory, where);
  } catch (...) {
    rollBack(names, directories);
    throw;
  }
  return keptOldVersions(names);
}

}  // namespace telvorin
