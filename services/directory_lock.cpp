#include "services/directory_lock.h"

#include <cerrno>

#include "services/system.h"

namespace telvorin {

namespace {

// The lock is an flock on the directory itself: it needs no file of its own,
// so a killed run can leave none behind to stop the next, and it goes with
// the process however the process ends. The descriptor stays open to the
// end and is never inherited.
int lockedDirectory = -1;

}  // namespace

void lockDirectory(Where where) {
  if (lockedDirectory >= 0) return;
  const int fd = systemOpenDirectory();
  if (fd < 0) raiseSystemError(SystemCall::directory, errno, where);
  if (systemLock(fd) != 0) {
    const int error = errno;
    systemClose(fd);
    raiseSystemError(SystemCall::lock, error, where);
  }
  lockedDirectory = fd;
}

}  // namespace telvorin
