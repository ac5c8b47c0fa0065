// Opening a numbered file. Every open is non-blocking, so that a FIFO or a
// device of the same name can never hang the program; only regular files
// are read.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "services/file_table.h"
#include "services/system.h"
#include "services/text.h"
#include "services/undo.h"

namespace telvorin {

namespace {

// Gives the file's length.
int64_t refuseUnlessRegular(int handle, const std::string& name, Where where) {
  struct stat status {};
  if (systemFileStatus(handle, &status) != 0) {
    const int error = errno;
    systemClose(handle);
    raiseSystemError(SystemCall::status, error, where, name);
  }
  if (!S_ISREG(status.st_mode)) {
    systemClose(handle);
    raiseFileError(kErrorAccessRefused, name, where);
  }
  return status.st_size;
}

// Never through a link: the place is where a link of the runner's led, or a
// name that must itself be the file.
constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK;

int openInput(FileEntry& entry, Where where) {
  const int handle = systemOpenAt(entry.directory, entry.path.c_str(), O_RDONLY | kNoFollow);
  if (handle < 0) raiseSystemError(SystemCall::open, errno, where, entry.name);
  entry.lengthAtOpen = refuseUnlessRegular(handle, entry.name, where);
  return handle;
}

// A file the user keeps read-only is not the program's to replace, not even
// where the system would let root write it.
bool isReadOnly(const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The file must be one the program may write, as if it were opened in place.
void probeWriting(const Place& place, Where where) {
  const int handle = systemOpenAt(place.directory, place.name.c_str(), O_WRONLY | kNoFollow);
  if (handle < 0) raiseSystemError(SystemCall::open, errno, where, place.name);
  systemClose(handle);
}

[[noreturn]] void refusePendingName(const std::string& name, const Place& pending, SystemCall call,
                                    Where where) {
  const int error = errno;
  dropUndoPath(pending);
  raiseSystemError(call, error, where, name);
}

// The run holds the directory's lock, so a file under a pending name is what
// a killed run left: no one's work, never to be given its name. It goes, and
// the file is then created afresh, exclusively and never through a link: the
// bytes never go into a file the run did not make.
int createPending(const Place& pending, const std::string& name, int access, Where where) {
  refuseForeignLeftover(pending, where);
  addUndoPath(pending);
  if (systemUnlinkAt(pending.directory, pending.name.c_str()) != 0 && errno != ENOENT)
    refusePendingName(name, pending, SystemCall::unlink, where);
  const int handle =
      systemOpenAt(pending.directory, pending.name.c_str(), access | O_CREAT | O_EXCL | kNoFollow);
  if (handle < 0) refusePendingName(name, pending, SystemCall::open, where);
  return handle;
}

// The bytes go to the pending name; the file takes its name once complete,
// with the permission bits of the file it replaces. A complete file of this
// run that still waits for the name gives way.
int openOutput(const FileEntry& entry, Where where) {
  const Place destination{entry.directory, entry.destination};
  const std::optional<mode_t> mode = modeToKeep(destination, where);
  dropPendingFile(destination);
  const int handle = createPending({entry.directory, entry.path}, entry.name, O_WRONLY, where);
  if (mode && systemChangeMode(handle, *mode) != 0) {
    const int error = errno;
    systemClose(handle);
    raiseSystemError(SystemCall::mode, error, where, entry.name);
  }
  return handle;
}

bool isRefusal(int error) {
  const int number = errorNumberFor(SystemCall::open, error);
  return number == kErrorAccessConflict || number == kErrorAccessRefused;
}

// How a `random` file is opened: in place, created where it is missing;
// created new; or only read, and never created.
enum class RandomOpen { inPlace, createNew, readOnly };

// Reading and writing where allowed, else writing only, else reading only;
// a file that is not there is created, exclusively, unless only read.
int openRandom(FileEntry& entry, RandomOpen how, Where where) {
  int handle = -1;
  for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    if (how == RandomOpen::readOnly && access != O_RDONLY) continue;
    handle = systemOpenAt(entry.directory, entry.path.c_str(), access | kNoFollow);
    if (handle >= 0 || !isRefusal(errno)) break;
  }
  if (handle < 0 && errno == ENOENT && how == RandomOpen::inPlace) {
    handle =
        systemOpenAt(entry.directory, entry.path.c_str(), O_RDWR | O_CREAT | O_EXCL | kNoFollow);
  }
  if (handle < 0) raiseSystemError(SystemCall::open, errno, where, entry.name);
  const int64_t length = refuseUnlessRegular(handle, entry.name, where);
  if (how == RandomOpen::readOnly) entry.lengthAtOpen = length;
  return handle;
}

void checkOpenArguments(std::string_view name, FileMode mode, int number, int recordLength,
                        Where where) {
  if (number < 1 || number > kMaxFileNumber || name.empty()) {
    raiseError(kErrorBadFileNumber, where);
  }
  checkFileName(name, where);
  if (entryAt(number, where).open) raiseError(kErrorFileAlreadyOpen, where);
  if (mode == FileMode::random && (recordLength <= 0 || recordLength > kMaxTextLength)) {
    raiseError(kErrorIllegalFunctionCall, where);
  }
  if (mode == FileMode::output && isOpenName(name)) raiseError(kErrorFileAlreadyOpen, where);
}

// A sequential buffer only ever delivers bytes put into it first, so the one
// kept from the file before needs no clearing: the update opens 998 of them.
void useSequentialBuffer(FileEntry& entry) {
  resizeBuffer(entry.buffer, kSequentialBufferSize, 0);
}

// An `output` file is written beside the place of its name and later renamed
// onto it; a file read or written in place is opened at its place.
void openChecked(std::string_view name, const Place& place, FileMode mode, int number,
                 int recordLength, Where where, RandomOpen how = RandomOpen::inPlace) {
  FileEntry& entry = entryAt(number, where);
  entry.name = name;
  entry.directory = place.directory;
  entry.path = place.name;
  entry.lengthAtOpen = -1;
  if (mode == FileMode::output) {
    entry.destination = place.name;
    entry.path = place.name + std::string(kPendingSuffix);
  }
  switch (mode) {
    case FileMode::input:
      entry.handle = openInput(entry, where);
      break;
    case FileMode::output:
      entry.handle = openOutput(entry, where);
      break;
    case FileMode::random:
      entry.handle = how == RandomOpen::createNew ? createPending(place, entry.name, O_RDWR, where)
                                                  : openRandom(entry, how, where);
      break;
  }
  entry.open = true;
  entry.mode = mode;
  if (mode == FileMode::random) {
    resizeBuffer(entry.buffer, recordLength, 0);
    std::fill_n(entry.buffer.bytes.get(), recordLength, 0);
    entry.recordBytes = entry.buffer.bytes.get();
  } else {
    useSequentialBuffer(entry);
  }
  entry.count = 0;
  entry.position = 0;
  entry.ended = false;
}

}  // namespace

void openMemoryFile(int number, Where where) {
  FileEntry& entry = entryAt(number, where);
  if (entry.open) raiseError(kErrorFileAlreadyOpen, where);
  entry.open = true;
  entry.inMemory = true;
  entry.lengthAtOpen = -1;
  entry.mode = FileMode::output;
  useSequentialBuffer(entry);
  entry.count = 0;
  entry.position = 0;
  entry.ended = false;
}

void readBackMemoryFile(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  if (!entry.inMemory || entry.mode != FileMode::output) raiseError(kErrorBadFileMode, where);
  entry.mode = FileMode::input;
  entry.position = 0;
  entry.ended = false;
}

void openFile(std::string_view name, FileMode mode, int number, int recordLength, Where where) {
  checkOpenArguments(name, mode, number, recordLength, where);
  openChecked(name, placeOf(name, where), mode, number, recordLength, where);
}

void openFileAt(const Place& place, FileMode mode, int number, int recordLength, Where where) {
  checkOpenArguments(place.name, mode, number, recordLength, where);
  openChecked(place.name, place, mode, number, recordLength, where);
}

void openNewFileAt(const Place& place, int number, int recordLength, Where where) {
  checkOpenArguments(place.name, FileMode::random, number, recordLength, where);
  openChecked(place.name, place, FileMode::random, number, recordLength, where,
              RandomOpen::createNew);
}

void openRecordsToReadAt(const Place& place, int number, int recordLength, Where where) {
  checkOpenArguments(place.name, FileMode::random, number, recordLength, where);
  openChecked(place.name, place, FileMode::random, number, recordLength, where,
              RandomOpen::readOnly);
}

std::optional<mode_t> modeToKeep(const Place& place, Where where) {
  struct stat status {};
  if (systemStatusAt(place.directory, place.name.c_str(), &status, false) != 0) {
    if (errno == ENOENT) return std::nullopt;
    raiseSystemError(SystemCall::status, errno, where, place.name);
  }
  // A dangling link of the runner's (placeOf) is replaced itself.
  if (S_ISLNK(status.st_mode)) return std::nullopt;
  if (!S_ISREG(status.st_mode)) raiseFileError(kErrorAccessRefused, place.name, where);
  if (isReadOnly(status)) raiseFileError(kErrorAccessRefused, place.name, where, EACCES);
  probeWriting(place, where);
  return status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

void refuseForeignLeftover(const Place& place, Where where) {
  // A link here is looked at as one under any of the program's names; where
  // a link of the store's led, the run follows none.
  if (place.directory == kCurrentDirectory) {
    modeToKeep(placeOf(place.name, where), where);
    return;
  }
  struct stat status {};
  if (systemStatusAt(place.directory, place.name.c_str(), &status, false) != 0) {
    if (errno == ENOENT) return;
    raiseSystemError(SystemCall::status, errno, where, place.name);
  }
  int refusal = 0;
  if (S_ISLNK(status.st_mode)) {
    refusal = ELOOP;
  } else if (S_ISDIR(status.st_mode)) {
    refusal = EISDIR;
  } else if (S_ISREG(status.st_mode)) {
    if (!isReadOnly(status)) return;
    refusal = EACCES;
  }
  raiseFileError(kErrorAccessRefused, place.name, where, refusal);
}

void setFileMode(int number, mode_t mode, Where where) {
  const FileEntry& entry = openEntry(number, where);
  if (systemChangeMode(entry.handle, mode) != 0)
    raiseSystemError(SystemCall::mode, errno, where, entry.name);
}

void replaceWithoutKeeping(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  if (entry.mode != FileMode::output) raiseError(kErrorBadFileMode, where);
  entry.keepReplaced = false;
}

void openEditedTextFile(std::string_view name, int number, Where where) {
  openFile(name, FileMode::input, number, 0, where);
  entryAt(number, where).lineFeedEndsLine = true;
}

}  // namespace telvorin
