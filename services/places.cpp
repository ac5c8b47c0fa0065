#include "services/places.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "services/directory_lock.h"
#include "services/file_table.h"

namespace telvorin {

namespace {

// What a link leads to that the program will not follow; the plain line
// for it tells the user why.
constexpr int kLinkNotFollowed = ELOOP;

[[noreturn]] void refuseLink(const std::string& name, Where where) {
  raiseFileError(kErrorAccessRefused, name, where, kLinkNotFollowed);
}

// Not a regular file: a directory, a device, a FIFO or a socket.
[[noreturn]] void refuseKind(const std::string& name, const struct stat& status, Where where) {
  raiseFileError(kErrorAccessRefused, name, where, S_ISDIR(status.st_mode) ? EISDIR : 0);
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The place of the file that the link `name` leads to, whose status is
// `target`: its directory is opened and locked, and the file must still be
// the one the link led to when looked at from there.
Place placeOfTarget(const std::string& name, const struct stat& target, Where where) {
  std::string path;
  if (systemRealPath(name.c_str(), path) != 0)
    raiseSystemError(SystemCall::resolve, errno, where, name);
  const size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  Place place{lockedDirectoryAt(directory, where), path.substr(slash + 1)};
  struct stat there {};
  if (systemStatusAt(place.directory, place.name.c_str(), &there, false) != 0)
    raiseSystemError(SystemCall::status, errno, where, name);
  if (!S_ISREG(there.st_mode) || !sameFile(there, target)) refuseLink(name, where);
  return place;
}

Place placeOfLink(const std::string& name, const struct stat& link, Where where) {
  const uid_t runner = systemUserId();
  if (link.st_uid != runner) refuseLink(name, where);
  struct stat target {};
  if (systemStatusAt(kCurrentDirectory, name.c_str(), &target, true) != 0) {
    // Nothing to keep: the link itself is replaced, never followed.
    if (errno == ENOENT) return {kCurrentDirectory, name};
    raiseSystemError(SystemCall::status, errno, where, name);
  }
  if (target.st_uid != runner) refuseLink(name, where);
  if (!S_ISREG(target.st_mode)) refuseKind(name, target, where);
  return placeOfTarget(name, target, where);
}

}  // namespace

Place placeOf(std::string_view name, Where where) {
  checkFileName(name, where);
  const std::string text(name);
  struct stat found {};
  if (systemStatusAt(kCurrentDirectory, text.c_str(), &found, false) != 0) {
    if (errno == ENOENT) return {kCurrentDirectory, text};
    raiseSystemError(SystemCall::status, errno, where, name);
  }
  if (S_ISREG(found.st_mode)) return {kCurrentDirectory, text};
  if (!S_ISLNK(found.st_mode)) refuseKind(text, found, where);
  return placeOfLink(text, found, where);
}

Place placeOfPath(std::string_view path, Where where) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return placeOf(path, where);
  const std::string directory(slash == 0 ? std::string_view("/") : path.substr(0, slash));
  const std::string name(path.substr(slash + 1));
  checkFileName(name, where);
  return {lockedDirectoryAt(directory, where), name};
}

Place besidePlace(const Place& place, std::string_view suffix) {
  return {place.directory, place.name + std::string(suffix)};
}

void refuseSharedFiles(const std::vector<std::string>& names, Where where) {
  struct Found {
    dev_t device;
    ino_t inode;
    const std::string* name;
  };
  std::vector<Found> found;
  for (const std::string& name : names) {
    struct stat status {};
    if (systemStatusAt(kCurrentDirectory, name.c_str(), &status, true) == 0) {
      found.push_back({status.st_dev, status.st_ino, &name});
    } else if (errno != ENOENT) {
      raiseSystemError(SystemCall::status, errno, where, name);
    }
  }
  const auto key = [](const Found& file) { return std::tie(file.device, file.inode); };
  std::stable_sort(found.begin(), found.end(),
                   [&](const Found& a, const Found& b) { return key(a) < key(b); });
  const auto shared = std::adjacent_find(
      found.begin(), found.end(), [&](const Found& a, const Found& b) { return key(a) == key(b); });
  if (shared == found.end()) return;
  // In the order of the names, whatever the order of the directory.
  const auto [first, second] = std::minmax(*shared->name, *(shared + 1)->name);
  raiseFileError(kErrorFileAlreadyOpen, first + " and " + second, where);
}

}  // namespace telvorin
