// Operations on names in the directory: rename, delete, a second name,
// putting a finished file in place, removing, what a name stands for.
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "services/file_table.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

void checkNotOpen(std::string_view name, Where where) {
  if (isOpenName(name)) raiseError(kErrorFileAlreadyOpen, where);
}

// The link refusals that mean the file system has no hard links at all.
// EXDEV is not one: the second name would lie on another file system than
// the file (a symbolic link's target elsewhere), and is refused (74).
bool lacksHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// Nothing of a failed copy is left behind; errno stays as the failure set it.
void discardCopy(int source, int target, const std::string& newName) {
  const int error = errno;
  systemClose(source);
  systemClose(target);
  systemUnlink(newName.c_str());
  dropUndoPath(newName);
  errno = error;
}

void copyBytes(int source, int target, const std::string& existing, const std::string& newName,
               Where where) {
  std::vector<uint8_t> buffer(kSequentialBufferSize);
  for (;;) {
    const ssize_t got = systemRead(source, buffer.data(), buffer.size());
    if (got < 0) {
      discardCopy(source, target, newName);
      raiseSystemError(SystemCall::read, errno, where, existing);
    }
    if (got == 0) return;
    const ssize_t written = systemWrite(target, buffer.data(), got);
    if (written != got) {
      discardCopy(source, target, newName);
      raiseWriteFailure(written, errno, newName, where);
    }
  }
}

// A new file with the bytes of an existing one, created exclusively and put on disk.
void copyFile(const std::string& existing, const std::string& newName, Where where) {
  const int source = systemOpen(existing.c_str(), O_RDONLY | O_NONBLOCK);
  if (source < 0) raiseSystemError(SystemCall::open, errno, where, existing);
  const int target = systemOpen(newName.c_str(), O_WRONLY | O_CREAT | O_EXCL);
  if (target < 0) {
    const int error = errno;
    systemClose(source);
    raiseSystemError(SystemCall::open, error, where, newName);
  }
  addUndoPath(newName);  // only once the name is surely ours
  copyBytes(source, target, existing, newName, where);
  if (systemSync(target) != 0) {
    discardCopy(source, target, newName);
    raiseSystemError(SystemCall::sync, errno, where, newName);
  }
  systemClose(source);
  if (systemClose(target) != 0) {
    const int error = errno;
    systemUnlink(newName.c_str());
    dropUndoPath(newName);
    raiseSystemError(SystemCall::close, error, where, newName);
  }
  dropUndoPath(newName);
}

// A rename or a second name is refused because of the new name when that
// exists already, else because of the old one.
[[noreturn]] void raiseNamingError(SystemCall call, int error, std::string_view oldName,
                                   std::string_view newName, Where where) {
  const bool newNameExists = errorNumberFor(call, error) == kErrorFileExists;
  raiseSystemError(call, error, where, newNameExists ? newName : oldName);
}

}  // namespace

void renameFile(std::string_view oldName, std::string_view newName, Where where) {
  checkFileName(oldName, where);
  checkFileName(newName, where);
  checkNotOpen(oldName, where);
  checkNotOpen(newName, where);
  if (systemRename(std::string(oldName).c_str(), std::string(newName).c_str(), true) != 0) {
    raiseNamingError(SystemCall::rename, errno, oldName, newName, where);
  }
}

void deleteFiles(std::string_view name, Where where) {
  checkFileName(name, where);
  checkNotOpen(name, where);
  if (systemUnlink(std::string(name).c_str()) != 0) {
    raiseSystemError(SystemCall::unlink, errno, where, name);
  }
}

void linkFile(std::string_view existing, std::string_view newName, Where where) {
  checkPlace(existing, where);
  checkPlace(newName, where);
  const std::string from(existing);
  const std::string to(newName);
  if (systemLink(from.c_str(), to.c_str()) == 0) return;
  if (!lacksHardLinks(errno)) raiseNamingError(SystemCall::link, errno, from, to, where);
  copyFile(from, to, where);
}

void replaceFile(std::string_view oldName, std::string_view newName, Where where) {
  checkPlace(oldName, where);
  checkPlace(newName, where);
  if (systemRename(std::string(oldName).c_str(), std::string(newName).c_str(), false) != 0) {
    raiseNamingError(SystemCall::rename, errno, oldName, newName, where);
  }
}

std::optional<FileIdentity> identifyName(std::string_view name, Where where) {
  checkFileName(name, where);
  struct stat status {};
  if (systemStatus(std::string(name).c_str(), &status) == 0) return identityOf(status);
  if (errno == ENOENT) return std::nullopt;
  raiseSystemError(SystemCall::status, errno, where);
}

void removeFile(std::string_view name, Where where) {
  checkPlace(name, where);
  if (systemUnlink(std::string(name).c_str()) != 0 && errno != ENOENT) {
    raiseSystemError(SystemCall::unlink, errno, where, name);
  }
}

}  // namespace telvorin
