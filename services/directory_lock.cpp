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
// end and are never inherited. A lock is never waited for but by a run that
// makes its own shared lock exclusive again, and then for a while only, so
// the order in which a run takes them cannot make two runs wait on each
// other.
int lockedCurrentDirectory = -1;
bool locksShared = false;
// Shared for a wait by a run that writes, and the errno of a change to
// shared that failed (none is expected: nothing excludes it).
bool sharedForWait = false;
int shareError = 0;

// The readers beside a waiting run get this long to end once its job starts.
constexpr int kRegainWaitMs = 2000;
constexpr int kRegainPauseMs = 50;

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

// The current directory's lock first, then those reached through links.
std::vector<int> heldLocks() {
  std::vector<int> handles{lockedCurrentDirectory};
  for (const LockedDirectory& known : lockedDirectories) handles.push_back(known.handle);
  return handles;
}

// A change that fails drops the lock it changes: between tries the lock is
// taken shared again, else a run that writes could come in meanwhile.
void regainLock(int handle, Where where) {
  for (int waited = 0;; waited += kRegainPauseMs) {
    if (systemLock(handle) == 0) return;
    const int error = errno;
    if (error != EWOULDBLOCK || waited >= kRegainWaitMs || systemLock(handle, true) != 0)
      raiseSystemError(SystemCall::lock, error, where);
    systemSleep(kRegainPauseMs);
  }
}

}  // namespace

void lockDirectory(Where where) {
  if (lockedCurrentDirectory >= 0) return;
  const int handle = systemOpenDirectory(".");
  if (handle < 0) raiseSystemError(SystemCall::directory, errno, where);
  lockOrRaise(handle, where);
  lockedCurrentDirectory = handle;
}

namespace {

// Whether another reader holds it is asked only when told to.
bool lockShared(bool askForReaders, Where where) {
  if (lockedCurrentDirectory >= 0) return false;
  const int handle = systemOpenDirectory(".");
  if (handle < 0) raiseSystemError(SystemCall::directory, errno, where);
  locksShared = true;
  // Alone when it can be had exclusively for a moment; the change to shared
  // lets a run that tries meanwhile in, and then this one gives way (70).
  const bool alone = !askForReaders || systemLock(handle) == 0;
  lockOrRaise(handle, where);
  lockedCurrentDirectory = handle;
  return !alone;
}

}  // namespace

void lockDirectoryShared(Where where) {
  lockShared(false, where);
}

bool lockDirectorySharedAmongReaders(Where where) {
  return lockShared(true, where);
}

void shareDirectoryLocks() {
  if (lockedCurrentDirectory < 0 || locksShared) return;
  locksShared = true;
  sharedForWait = true;
  for (const int handle : heldLocks()) {
    if (systemLock(handle, true) != 0 && shareError == 0) shareError = errno;
  }
}

void regainDirectoryLocks(Where where) {
  if (!sharedForWait) return;
  if (shareError != 0) raiseSystemError(SystemCall::lock, shareError, where);
  for (const int handle : heldLocks()) regainLock(handle, where);
  sharedForWait = false;
  locksShared = false;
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
