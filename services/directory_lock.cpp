#include "services/directory_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "services/system.h"

namespace telvorin {

namespace {

// The lock is an flock on the directory itself: it needs no file of its own,
// so a killed run can leave none behind to stop the next, and it goes with
// the process however the process ends. The descriptors stay open to the
// end and are never inherited. The locks are never waited for, so the order
// in which a run takes them cannot make two runs wait on each other.
int lockedCurrentDirectory = -1;
bool locksShared = false;

struct LockedDirectory {
  dev_t device;
  ino_t inode;
  int handle;
};
std::vector<LockedDirectory> lockedDirectories;

// Locks the directory open as handle, or closes it and raises.
void lockOrRaise(int handle, Where where) {
  if (systemLock(handle, locksShared) == 0) return;
  const int error = errno;
  systemClose(handle);
  raiseSystemError(SystemCall::lock, error, where);
}

[[noreturn]] void raiseAfterClosing(int handle, SystemCall call, Where where) {
  const int error = errno;
  systemClose(handle);
  raiseSystemError(call, error, where);
}

}  // namespace

void lockDirectory(Where where) {
  if (lockedCurrentDirectory >= 0) return;
  const int handle = systemOpenDirectory(".");
  if (handle < 0) raiseSystemError(SystemCall::directory, errno, where);
  lockOrRaise(handle, where);
  lockedCurrentDirectory = handle;
}

bool lockDirectoryShared(Where where) {
  if (lockedCurrentDirectory >= 0) return false;
  const int handle = systemOpenDirectory(".");
  if (handle < 0) raiseSystemError(SystemCall::directory, errno, where);
  locksShared = true;
  // Alone when it can be had exclusively for a moment; the change to shared
  // lets a run that tries meanwhile in, and then this one gives way (70).
  const bool alone = systemLock(handle) == 0;
  lockOrRaise(handle, where);
  lockedCurrentDirectory = handle;
  return !alone;
}

int lockedDirectoryAt(const std::string& path, Where where) {
  const int handle = systemOpenDirectory(path.c_str());
  if (handle < 0) raiseSystemError(SystemCall::directory, errno, where);
  struct stat found {};
  struct stat current {};
  if (systemFileStatus(handle, &found) != 0 ||
      systemStatusAt(kCurrentDirectory, ".", &current, true) != 0)
    raiseAfterClosing(handle, SystemCall::status, where);
  if (found.st_dev == current.st_dev && found.st_ino == current.st_ino) {
    systemClose(handle);
    return kCurrentDirectory;
  }
  for (const LockedDirectory& known : lockedDirectories) {
    if (known.device == found.st_dev && known.inode == found.st_ino) {
      systemClose(handle);
      return known.handle;
    }
  }
  lockOrRaise(handle, where);
  lockedDirectories.push_back({found.st_dev, found.st_ino, handle});
  return handle;
}

void releaseDirectories() {
  for (const LockedDirectory& known : lockedDirectories) systemClose(known.handle);
  lockedDirectories.clear();
}

}  // namespace telvorin
