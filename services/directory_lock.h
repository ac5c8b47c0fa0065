// One run at a time in a directory: every run shares the directory's files
// and the temporary names beside them. A run locks every directory it works
// in, the current one and each one a symbolic link leads it to, so that two
// runs that reach one store from two directories exclude each other.
#pragma once

#include <string>

#include "services/run_time_error.h"

namespace telvorin {

// Takes the current directory's lock for the rest of the process: error 70
// at once, without waiting, when another run holds it.
void lockDirectory(Where where = Where::current());
// The same lock taken shared, for the runs that only read: they may run
// together, and no run that writes runs beside them (70 on either side).
// Every directory reached through a link later is locked shared as well.
void lockDirectoryShared(Where where = Where::current());
// lockDirectoryShared, and true when another run that reads holds it too.
bool lockDirectorySharedAmongReaders(Where where = Where::current());
// A run that writes, while it waits for its user (at a prompt, or for a
// key): every lock it holds turns shared, so that the runs that only read
// may run beside it, and still no run that writes.
void shareDirectoryLocks();
// The locks made exclusive again before the job starts, waiting up to two
// seconds for the runs that read beside it to end: else error 70, with
// the locks let go (a change that fails drops the lock it had), so that the
// run must touch nothing more.
void regainDirectoryLocks(Where where = Where::current());
// The directory at path, opened and locked as the current one is:
// kCurrentDirectory when it is the current directory, and the same
// descriptor for a directory reached before.
int lockedDirectoryAt(const std::string& path, Where where = Where::current());
// Closes the directories reached through links, letting their locks go: for
// tests, which go from one scratch directory to the next in one process.
void releaseDirectories();

}  // namespace telvorin
