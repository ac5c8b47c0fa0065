// The one place that calls the operating system. Every call goes through
// here so that errno becomes a run-time error in one place (raiseSystemError)
// and so that tests can make any call fail (the fault plan).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/run_time_error.h"

namespace telvorin {

enum class SystemCall : uint8_t {
  open,
  read,
  write,
  sync,
  close,
  rename,
  link,
  unlink,
  status,
  directory,
  resolve,
  lock,
  mode,
  count
};

// The directory descriptor that stands for the current directory in the
// calls below that take one.
inline constexpr int kCurrentDirectory = AT_FDCWD;

// Test-only: the failAt-th call of `call` from now (1 = the next one) fails
// with errno `error`; with shortWrite, a write instead moves half its bytes
// (at least one byte less than asked) and reports success. With stop, the
// call neither fails nor comes short: the process stops itself (SIGSTOP)
// just before making it, so that a test can change files from outside at
// that very moment and then let it go on. With stillClock, from now to
// clearFaultPlan every status gives the time stamps as 0, as a file system
// whose clock does not move between two changes (one of 1-second stamps
// within a second): a write that keeps the size changes nothing a status
// shows.
struct FaultPlan {
  SystemCall call = SystemCall::count;
  int failAt = 0;
  int error = 0;
  bool shortWrite = false;
  bool stop = false;
  bool stillClock = false;
};
void setFaultPlan(const FaultPlan& plan);
void clearFaultPlan();
// Calls of each kind made since the last clearFaultPlan, to count failure points.
int systemCallCount(SystemCall call);

// Thin wrappers: -1 (or a short count) with errno set, as the system gives them,
// retried on EINTR. None raises.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file of the program ever takes one of their numbers. First of all.
int systemOpenStandardDescriptors();
int systemOpen(const char* path, int flags, mode_t mode = 0666);
// The calls on names take the name within a directory open as `directory`
// (or kCurrentDirectory), so that a name once placed is never looked up
// along a path again.
int systemOpenAt(int directory, const char* name, int flags, mode_t mode = 0666);
ssize_t systemRead(int fd, void* buffer, size_t size);
ssize_t systemReadAt(int fd, void* buffer, size_t size, off_t offset);
// Loops over partial writes; returns the bytes written, less than size only on failure.
ssize_t systemWrite(int fd, const void* buffer, size_t size);
ssize_t systemWriteAt(int fd, const void* buffer, size_t size, off_t offset);
int systemSync(int fd);
// The data only, and what is needed to read them back (the size): enough for a
// new file before it takes a name.
int systemSyncData(int fd);
// Begins writing the range out to the disk without waiting for it, so that
// the sync that follows waits for less. It only asks: the sync decides, and
// a failure here is none, so it is neither counted nor planned.
void systemStartWriteback(int fd, off_t offset, off_t size);
// Asks that the range, untouched yet, be given as huge pages where the
// system has them. Advice as well: neither counted nor planned.
void systemAdviseHugePages(void* start, size_t size);
int systemClose(int fd);
// noReplace: never replaces an existing new name (renameat2 RENAME_NOREPLACE,
// falling back to link and unlink where the file system refuses the flag).
int systemRenameAt(int oldDirectory, const char* oldName, int newDirectory, const char* newName,
                   bool noReplace);
// A second name; a symbolic link under the old name is linked itself, never followed.
int systemLinkAt(int oldDirectory, const char* oldName, int newDirectory, const char* newName);
int systemUnlinkAt(int directory, const char* name);
// followLink false: a symbolic link under the name is described itself.
int systemStatusAt(int directory, const char* name, struct stat* status, bool followLink);
int systemFileStatus(int fd, struct stat* status);
// The absolute path of the file a name leads to, every link followed.
int systemRealPath(const char* name, std::string& path);
// Sets the permission bits of the open file.
int systemChangeMode(int fd, mode_t mode);
// The user the program runs as (its effective user).
uid_t systemUserId();
// Names in the current directory of regular files, or of links to them.
int listRegularFiles(std::vector<std::string>& names);
// A directory opened for reading, close-on-exec.
int systemOpenDirectory(const char* path);
// An advisory lock on the file open as fd, exclusive or shared, refused at
// once (EWOULDBLOCK) when another open file holds one that excludes it. On a
// file this one already locks, the lock changes to the kind asked for.
int systemLock(int fd, bool shared = false);
bool isTerminal(int fd);
// Rows and columns of the terminal on fd; false when it tells none.
bool terminalSize(int fd, int& rows, int& columns);
// Waits up to timeoutMs (-1: no limit) for fd to become readable: 1
// readable, 0 not, -1 error, kWaitResized when the terminal changed size
// before or during the wait (the note stays until systemTakeResize).
inline constexpr int kWaitResized = 2;
int systemWaitReadable(int fd, int timeoutMs);
// From now on a change of the terminal's size (SIGWINCH) is noted, and wakes
// a wait.
void systemCatchResize();
// Whether the terminal changed size since the last call; clears the note.
bool systemTakeResize();
// The terminal's mode on fd, taken and set again; safe in a signal handler.
int systemGetTerminalMode(int fd, termios& mode);
int systemSetTerminalMode(int fd, const termios& mode);
void systemSleep(int milliseconds);
// The character set that the environment's locale gives LC_CTYPE
// (nl_langinfo(CODESET) after setlocale(LC_CTYPE, "")), for example "UTF-8",
// "EUC-JP" or "ANSI_X3.4-1968" for C; the program itself stays in the C
// locale.
std::string systemLocaleCodeset();
// The name of the locale the characters are read by, as setlocale(LC_CTYPE,
// "") takes it from the environment; empty for none.
std::string_view systemCharacterLocale();
// Runs handler on the end signals: SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
// and the others whose default action ends the process (SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU); the system hands the signal over as
// a plain function pointer. One ignored when the program started stays
// ignored. They are let in, should the parent have held them. SIGXFSZ is
// ignored: past a file size limit a write fails with EFBIG, and the run ends
// as on a full disk.
void systemCatchEndSignals(void (*handler)(int));
// Holds the end signals back (hold) or lets those that came meanwhile in,
// around steps that must not be cut in two.
void systemHoldEndSignals(bool hold);
// Ends the process as killed by the signal, as its default action would.
[[noreturn]] void systemEndBySignal(int signalNumber);

// The run-time error number for a failed call of this kind, from one table.
int errorNumberFor(SystemCall call, int errnoValue);
// fileName: the file the call worked on, for the plain message.
[[noreturn]] void raiseSystemError(SystemCall call, int errnoValue, Where where,
                                   std::string_view fileName = {});
// The system's own words for an errno, as strerror gives them.
std::string systemReason(int errnoValue);

}  // namespace telvorin
