#include "services/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace telvorin {

namespace {

constexpr int kCallKinds = static_cast<int>(SystemCall::count);

// Plain static data only: the wrappers are also used from signal handlers.
FaultPlan faultPlan;
int faultTarget = 0;  // the call count of the planned kind at which it fails
int firedError = 0;   // the errno of the planned failure once it has come
std::array<int, kCallKinds> callCounts{};
bool clockStandsStill = false;  // see FaultPlan::stillClock

enum class Fault { none, error, shortWrite };

// The status as a file system whose clock stands still would give it.
int withStillClock(int result, struct stat* status) {
  if (result == 0 && clockStandsStill) {
    status->st_atim = {};
    status->st_mtim = {};
    status->st_ctim = {};
  }
  return result;
}

// Counts one call of this kind and tells whether the plan makes it fail.
Fault countCall(SystemCall call) {
  const int count = ++callCounts[static_cast<int>(call)];
  if (call != faultPlan.call || count != faultTarget) return Fault::none;
  if (faultPlan.stop) {
    faultPlan = FaultPlan{};
    raise(SIGSTOP);
    return Fault::none;
  }
  const bool shortWrite = call == SystemCall::write && faultPlan.shortWrite;
  firedError = faultPlan.error;
  faultPlan = FaultPlan{};
  return shortWrite ? Fault::shortWrite : Fault::error;
}

// Fails the call as planned: -1 with the planned errno.
int injectFailure() {
  errno = firedError;
  return -1;
}

template <typename Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Writes until all bytes are out or the system fails. A write that moves
// nothing without an error is a full disk in all but name.
ssize_t writeAll(int fd, const char* bytes, size_t size, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < size) {
    errno = 0;
    const ssize_t moved = positioned ? pwrite(fd, bytes + done, size - done, offset + done)
                                     : write(fd, bytes + done, size - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return done == 0 ? -1 : static_cast<ssize_t>(done);
    if (moved == 0) {
      if (errno == 0) errno = ENOSPC;
      return static_cast<ssize_t>(done);
    }
    done += static_cast<size_t>(moved);
  }
  return static_cast<ssize_t>(done);
}

ssize_t plannedWrite(int fd, const void* buffer, size_t size, off_t offset, bool positioned) {
  const auto* bytes = static_cast<const char*>(buffer);
  switch (countCall(SystemCall::write)) {
    case Fault::error:
      return injectFailure();
    case Fault::shortWrite: {
      const ssize_t moved = writeAll(fd, bytes, size / 2, offset, positioned);
      if (moved >= 0 && static_cast<size_t>(moved) < size) errno = ENOSPC;
      return moved;
    }
    case Fault::none:
      break;
  }
  return writeAll(fd, bytes, size, offset, positioned);
}

// Where the file system refuses RENAME_NOREPLACE: a second name made with
// link() can never replace a file, so the old name is dropped only once the
// new one is safely there.
int renameByLink(int oldDirectory, const char* oldName, int newDirectory, const char* newName) {
  if (retryOnInterrupt([&] { return linkat(oldDirectory, oldName, newDirectory, newName, 0); }) !=
      0)
    return -1;
  if (retryOnInterrupt([&] { return unlinkat(oldDirectory, oldName, 0); }) != 0) {
    const int error = errno;
    unlinkat(newDirectory, newName, 0);
    errno = error;
    return -1;
  }
  return 0;
}

constexpr int kEndSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

volatile sig_atomic_t resizeNoted = 0;

void noteResize(int) {
  resizeNoted = 1;
}

sigset_t resizeSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGWINCH);
  return signals;
}

sigset_t endSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : kEndSignals) sigaddset(&signals, signalNumber);
  return signals;
}

}  // namespace

void setFaultPlan(const FaultPlan& plan) {
  faultPlan = plan;
  clockStandsStill = plan.stillClock;
  faultTarget =
      plan.call == SystemCall::count ? 0 : callCounts[static_cast<int>(plan.call)] + plan.failAt;
}

void clearFaultPlan() {
  faultPlan = FaultPlan{};
  clockStandsStill = false;
  faultTarget = 0;
  callCounts.fill(0);
}

int systemCallCount(SystemCall call) {
  return callCounts[static_cast<int>(call)];
}

// Not close-on-exec: these are the standard descriptors of any child.
int systemOpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (countCall(SystemCall::open) != Fault::none) return injectFailure();
    // The lowest free number: the closed one, as those below it are open.
    if (retryOnInterrupt([] { return open("/dev/null", O_RDWR); }) < 0) return -1;
  }
  return 0;
}

int systemOpen(const char* path, int flags, mode_t mode) {
  return systemOpenAt(kCurrentDirectory, path, flags, mode);
}

int systemOpenAt(int directory, const char* name, int flags, mode_t mode) {
  if (countCall(SystemCall::open) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return openat(directory, name, flags | O_CLOEXEC, mode); });
}

ssize_t systemRead(int fd, void* buffer, size_t size) {
  if (countCall(SystemCall::read) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return read(fd, buffer, size); });
}

ssize_t systemReadAt(int fd, void* buffer, size_t size, off_t offset) {
  if (countCall(SystemCall::read) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return pread(fd, buffer, size, offset); });
}

ssize_t systemWrite(int fd, const void* buffer, size_t size) {
  return plannedWrite(fd, buffer, size, 0, false);
}

ssize_t systemWriteAt(int fd, const void* buffer, size_t size, off_t offset) {
  return plannedWrite(fd, buffer, size, offset, true);
}

int systemSync(int fd) {
  if (countCall(SystemCall::sync) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return fsync(fd); });
}

int systemSyncData(int fd) {
  if (countCall(SystemCall::sync) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return fdatasync(fd); });
}

void systemStartWriteback(int fd, off_t offset, off_t size) {
  sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}

void systemAdviseHugePages(void* start, size_t size) {
  madvise(start, size, MADV_HUGEPAGE);
}

// close() is not retried: on Linux the descriptor is gone even when it
// reports EINTR. A planned failure still closes, so no descriptor leaks.
int systemClose(int fd) {
  const Fault fault = countCall(SystemCall::close);
  const int result = close(fd);
  if (fault != Fault::none) return injectFailure();
  return result;
}

int systemRenameAt(int oldDirectory, const char* oldName, int newDirectory, const char* newName,
                   bool noReplace) {
  if (countCall(SystemCall::rename) != Fault::none) return injectFailure();
  const unsigned flags = noReplace ? RENAME_NOREPLACE : 0;
  const int result = retryOnInterrupt(
      [&] { return renameat2(oldDirectory, oldName, newDirectory, newName, flags); });
  if (!noReplace || result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  return renameByLink(oldDirectory, oldName, newDirectory, newName);
}

int systemLinkAt(int oldDirectory, const char* oldName, int newDirectory, const char* newName) {
  if (countCall(SystemCall::link) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return linkat(oldDirectory, oldName, newDirectory, newName, 0); });
}

int systemUnlinkAt(int directory, const char* name) {
  if (countCall(SystemCall::unlink) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return unlinkat(directory, name, 0); });
}

int systemStatusAt(int directory, const char* name, struct stat* status, bool followLink) {
  if (countCall(SystemCall::status) != Fault::none) return injectFailure();
  const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
  return withStillClock(retryOnInterrupt([&] { return fstatat(directory, name, status, flags); }),
                        status);
}

int systemFileStatus(int fd, struct stat* status) {
  if (countCall(SystemCall::status) != Fault::none) return injectFailure();
  return withStillClock(retryOnInterrupt([&] { return fstat(fd, status); }), status);
}

int systemRealPath(const char* name, std::string& path) {
  if (countCall(SystemCall::resolve) != Fault::none) return injectFailure();
  char* resolved = realpath(name, nullptr);
  if (resolved == nullptr) return -1;
  path = resolved;
  free(resolved);
  return 0;
}

int systemChangeMode(int fd, mode_t mode) {
  if (countCall(SystemCall::mode) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return fchmod(fd, mode); });
}

uid_t systemUserId() {
  return geteuid();
}

int listRegularFiles(std::vector<std::string>& names) {
  if (countCall(SystemCall::directory) != Fault::none) return injectFailure();
  DIR* directory = opendir(".");
  if (directory == nullptr) return -1;
  names.clear();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr) break;
    const bool mayBeRegular =
        entry->d_type == DT_REG || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (!mayBeRegular) continue;
    struct stat status {};
    if (entry->d_type != DT_REG && (stat(entry->d_name, &status) != 0 || !S_ISREG(status.st_mode)))
      continue;
    names.emplace_back(entry->d_name);
  }
  const int error = errno;
  closedir(directory);
  errno = error;
  return error == 0 ? 0 : -1;
}

std::string_view systemCharacterLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Back to C at once: nothing else of the program reads bytes by the locale.
std::string systemLocaleCodeset() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return nl_langinfo(CODESET);
  std::string codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  return codeset;
}

std::string systemReason(int errnoValue) {
  return std::strerror(errnoValue);
}

int systemOpenDirectory(const char* path) {
  if (countCall(SystemCall::directory) != Fault::none) return injectFailure();
  return retryOnInterrupt([&] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int systemLock(int fd, bool shared) {
  if (countCall(SystemCall::lock) != Fault::none) return injectFailure();
  const int kind = shared ? LOCK_SH : LOCK_EX;
  return retryOnInterrupt([&] { return flock(fd, kind | LOCK_NB); });
}

bool isTerminal(int fd) {
  return isatty(fd) == 1;
}

bool terminalSize(int fd, int& rows, int& columns) {
  winsize size{};
  if (retryOnInterrupt([&] { return ioctl(fd, TIOCGWINSZ, &size); }) != 0) return false;
  if (size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

// SIGWINCH is let in only inside ppoll, so that a resize between the look at
// the note and the wait cannot slip by unseen until the next key.
int systemWaitReadable(int fd, int timeoutMs) {
  const sigset_t resize = resizeSignal();
  sigset_t outside;
  sigprocmask(SIG_BLOCK, &resize, &outside);
  sigset_t inside = outside;
  sigdelset(&inside, SIGWINCH);
  const timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  pollfd wanted{fd, POLLIN, 0};
  int ready = 0;
  while (!resizeNoted) {
    ready = ppoll(&wanted, 1, timeoutMs < 0 ? nullptr : &limit, &inside);
    if (ready >= 0 || errno != EINTR) break;
  }
  const bool resized = resizeNoted;
  sigprocmask(SIG_SETMASK, &outside, nullptr);
  if (resized) return kWaitResized;
  return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
}

void systemCatchResize() {
  struct sigaction action {};
  action.sa_handler = noteResize;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

bool systemTakeResize() {
  if (!resizeNoted) return false;
  resizeNoted = 0;
  return true;
}

int systemGetTerminalMode(int fd, termios& mode) {
  return retryOnInterrupt([&] { return tcgetattr(fd, &mode); });
}

// TCSADRAIN: what is on its way to the screen goes out under the old mode,
// and keys typed ahead stay for the program.
int systemSetTerminalMode(int fd, const termios& mode) {
  return retryOnInterrupt([&] { return tcsetattr(fd, TCSADRAIN, &mode); });
}

void systemSleep(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void systemCatchEndSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // One ending at a time: the others wait while the handler runs.
  action.sa_mask = endSignals();
  // A signal ignored when the program started stays so: nohup, and a
  // shell's background jobs, count on it. Each gives its old action as it
  // takes the handler, one call rather than a question first; the signals
  // are held meanwhile, and setting one back to ignored drops what came.
  systemHoldEndSignals(true);
  for (const int signalNumber : kEndSignals) {
    struct sigaction old {};
    if (sigaction(signalNumber, &action, &old) == 0 && old.sa_handler == SIG_IGN)
      sigaction(signalNumber, &old, nullptr);
  }
  systemHoldEndSignals(false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void systemHoldEndSignals(bool hold) {
  const sigset_t signals = endSignals();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

void systemEndBySignal(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

}  // namespace telvorin
