// The complete `output` files that wait for their names, and the commit that
// gives them their names.
#include <algorithm>
#include <cerrno>
#include <vector>

#include "services/file_table.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

struct PendingFile {
  Place bytes;        // where it was written
  Place destination;  // the name it takes
};

// In the order they were closed; commitPendingFiles names them in that order.
std::vector<PendingFile> pendingFiles;

}  // namespace

void addPendingFile(Place bytes, Place destination) {
  pendingFiles.push_back({std::move(bytes), std::move(destination)});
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

void commitPendingFiles(Where where) {
  if (pendingFiles.empty()) return;
  // From the first name given to the end of the run end signals wait, never
  // to be let in: the commit is never cut in two, and the run ends as the job
  // leaves it, by the finish or the error stop, so that its status tells
  // whether the files changed.
  systemHoldEndSignals(true);
  std::vector<int> directories;
  while (!pendingFiles.empty()) {
    const PendingFile& pending = pendingFiles.front();
    const int directory = pending.destination.directory;
    if (systemRenameAt(directory, pending.bytes.name.c_str(), directory,
                       pending.destination.name.c_str(), false) != 0) {
      raiseSystemError(SystemCall::rename, errno, where, pending.destination.name);
    }
    dropUndoPath(pending.bytes);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end())
      directories.push_back(directory);
    pendingFiles.erase(pendingFiles.begin());
  }
  for (const int directory : directories) syncDirectory(directory, where);
}

}  // namespace telvorin
