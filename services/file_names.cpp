// Operations on names in the directory: a second name, putting a finished
// file in place, removing, what a name stands for.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "services/file_table.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

// The link refusals that mean the file system has no hard links at all.
// EXDEV is not one: the second name would lie on another file system than
// the file (a symbolic link's target elsewhere), and is refused (74).
bool lacksHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// Nothing of a failed copy is left behind; errno stays as the failure set it.
void discardCopy(int source, int target, const Place& newPlace) {
  const int error = errno;
  systemClose(source);
  systemClose(target);
  systemUnlinkAt(newPlace.directory, newPlace.name.c_str());
  dropUndoPath(newPlace);
  errno = error;
}

void copyBytes(int source, int target, const Place& existing, const Place& newPlace, Where where) {
  std::vector<uint8_t> buffer(kSequentialBufferSize);
  for (;;) {
    const ssize_t got = systemRead(source, buffer.data(), buffer.size());
    if (got < 0) {
      discardCopy(source, target, newPlace);
      raiseSystemError(SystemCall::read, errno, where, existing.name);
    }
    if (got == 0) return;
    const ssize_t written = systemWrite(target, buffer.data(), got);
    if (written != got) {
      discardCopy(source, target, newPlace);
      raiseWriteFailure(written, errno, newPlace.name, where);
    }
  }
}

// A new file with the bytes of an existing one, created exclusively and put
// on disk; false, with nothing done, when anything stands under the new name.
bool copyFile(const Place& existing, const Place& newPlace, Where where) {
  const int source =
      systemOpenAt(existing.directory, existing.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (source < 0) raiseSystemError(SystemCall::open, errno, where, existing.name);
  const int target = systemOpenAt(newPlace.directory, newPlace.name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (target < 0) {
    const int error = errno;
    systemClose(source);
    if (error == EEXIST) return false;
    raiseSystemError(SystemCall::open, error, where, newPlace.name);
  }
  addUndoPath(newPlace);  // only once the name is surely ours
  copyBytes(source, target, existing, newPlace, where);
  if (systemSync(target) != 0) {
    discardCopy(source, target, newPlace);
    raiseSystemError(SystemCall::sync, errno, where, newPlace.name);
  }
  systemClose(source);
  if (systemClose(target) != 0) {
    const int error = errno;
    systemUnlinkAt(newPlace.directory, newPlace.name.c_str());
    dropUndoPath(newPlace);
    raiseSystemError(SystemCall::close, error, where, newPlace.name);
  }
  dropUndoPath(newPlace);
  return true;
}

// A rename or a second name is refused because of the new name when that
// exists already, else because of the old one.
[[noreturn]] void raiseNamingError(SystemCall call, int error, std::string_view oldName,
                                   std::string_view newName, Where where) {
  const bool newNameExists = errorNumberFor(call, error) == kErrorFileExists;
  raiseSystemError(call, error, where, newNameExists ? newName : oldName);
}

bool linkPlace(const Place& existing, const Place& newPlace) {
  return systemLinkAt(existing.directory, existing.name.c_str(), newPlace.directory,
                      newPlace.name.c_str()) == 0;
}

}  // namespace

void linkFile(const Place& existing, const Place& newPlace, Where where) {
  if (linkPlace(existing, newPlace)) return;
  if (!lacksHardLinks(errno))
    raiseNamingError(SystemCall::link, errno, existing.name, newPlace.name, where);
  if (!copyFile(existing, newPlace, where))
    raiseSystemError(SystemCall::open, EEXIST, where, newPlace.name);
}

std::string keptSuffix(int number) {
  return number == 1 ? std::string(kKeptSuffix)
                     : std::string(kKeptSuffix) + "." + std::to_string(number);
}

std::optional<Place> keepOldVersion(const Place& file, Where where) {
  // Whatever stands under a kept name, of any kind, stays: a link and an
  // exclusive create never replace it, so the next number is tried.
  for (int number = 1;; ++number) {
    const Place kept = besidePlace(file, keptSuffix(number));
    if (linkPlace(file, kept)) return kept;
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return std::nullopt;
    if (!lacksHardLinks(errno))
      raiseNamingError(SystemCall::link, errno, file.name, kept.name, where);
    if (copyFile(file, kept, where)) return kept;
  }
}

void replaceFile(const Place& oldPlace, const Place& newPlace, Where where) {
  if (systemRenameAt(oldPlace.directory, oldPlace.name.c_str(), newPlace.directory,
                     newPlace.name.c_str(), false) != 0) {
    raiseNamingError(SystemCall::rename, errno, oldPlace.name, newPlace.name, where);
  }
}

std::optional<FileIdentity> identifyName(std::string_view name, Where where) {
  checkFileName(name, where);
  struct stat status {};
  if (systemStatusAt(kCurrentDirectory, std::string(name).c_str(), &status, true) == 0)
    return identityOf(status);
  if (errno == ENOENT) return std::nullopt;
  raiseSystemError(SystemCall::status, errno, where);
}

bool isPresent(const Place& place, Where where) {
  struct stat status {};
  if (systemStatusAt(place.directory, place.name.c_str(), &status, false) == 0) return true;
  if (errno != ENOENT) raiseSystemError(SystemCall::status, errno, where, place.name);
  return false;
}

void removeFile(const Place& place, Where where) {
  if (systemUnlinkAt(place.directory, place.name.c_str()) != 0 && errno != ENOENT) {
    raiseSystemError(SystemCall::unlink, errno, where, place.name);
  }
}

}  // namespace telvorin
