// The complete `output` files that wait for their names, and the commit that
// gives them their names (services/commit.h).
#include <string>
#include <utility>
#include <vector>

#include "services/commit.h"
#include "services/file_table.h"
#include "services/system.h"

namespace telvorin {

namespace {

// In the order they were closed; commitPendingFiles names them in that order.
std::vector<StagedFile> pendingFiles;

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
  Commit commit;
  stageFiles(commit, std::exchange(pendingFiles, {}));
  std::vector<KeptOldVersion> kept = giveStagedNames(commit, where);
  settleCommit(commit);
  return kept;
}

}  // namespace telvorin
