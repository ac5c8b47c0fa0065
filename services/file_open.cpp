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

void refuseUnlessRegular(int handle, const std::string& name, Where where) {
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
}

int openInput(const std::string& name, Where where) {
  const int handle = systemOpen(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (handle < 0) raiseSystemError(SystemCall::open, errno, where, name);
  refuseUnlessRegular(handle, name, where);
  return handle;
}

// An existing file of this name must be one the program may write, as if
// it were opened in place.
void probeOutputName(const std::string& name, Where where) {
  const int handle = systemOpen(name.c_str(), O_WRONLY | O_NONBLOCK);
  if (handle >= 0) {
    systemClose(handle);
    return;
  }
  if (errno != ENOENT) raiseSystemError(SystemCall::open, errno, where, name);
}

[[noreturn]] void refusePendingName(const std::string& destination, const std::string& pending,
                                    SystemCall call, Where where) {
  const int error = errno;
  dropUndoPath(pending);
  raiseSystemError(call, error, where, destination);
}

// The bytes go to the pending name; the file takes its name once complete.
// A complete file of this run that still waits for the name gives way. The
// run holds the directory's lock, so a file under the pending name is what a
// killed run left: no one's work, never to be given its name. It goes, and
// the file is then created afresh, exclusively: the bytes never go into a
// file the run did not make, nor through a link planted under that name.
int openOutput(const std::string& destination, const std::string& pending, Where where) {
  probeOutputName(destination, where);
  dropPendingFile(destination);
  addUndoPath(pending);
  if (systemUnlink(pending.c_str()) != 0 && errno != ENOENT)
    refusePendingName(destination, pending, SystemCall::unlink, where);
  const int handle = systemOpen(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK);
  if (handle < 0) refusePendingName(destination, pending, SystemCall::open, where);
  return handle;
}

bool isRefusal(int error) {
  const int number = errorNumberFor(SystemCall::open, error);
  return number == kErrorAccessConflict || number == kErrorAccessRefused;
}

// Reading and writing where allowed, else writing only, else reading only.
int openRandom(const std::string& name, Where where) {
  int handle = -1;
  for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    handle = systemOpen(name.c_str(), access | O_CREAT | O_NONBLOCK);
    if (handle >= 0) break;
    if (!isRefusal(errno)) break;
  }
  if (handle < 0) raiseSystemError(SystemCall::open, errno, where, name);
  refuseUnlessRegular(handle, name, where);
  return handle;
}

// How the name of an open is taken: one of the program's names, or a place
// made from one (placeOf), which may lie in another directory.
enum class NameKind { name, place };

void checkOpenArguments(std::string_view name, NameKind kind, FileMode mode, int number,
                        int recordLength, Where where) {
  if (number < 1 || number > kMaxFileNumber || name.empty()) {
    raiseError(kErrorBadFileNumber, where);
  }
  if (kind == NameKind::name) {
    checkFileName(name, where);
  } else {
    checkPlace(name, where);
  }
  if (entryAt(number, where).open) raiseError(kErrorFileAlreadyOpen, where);
  if (mode == FileMode::random && (recordLength <= 0 || recordLength > kMaxTextLength)) {
    raiseError(kErrorArgumentOutOfRange, where);
  }
  if (mode == FileMode::output && isOpenName(name)) raiseError(kErrorFileAlreadyOpen, where);
}

// A sequential buffer only ever delivers bytes put into it first, so the one
// kept from the file before needs no clearing: the update opens 998 of them.
void useSequentialBuffer(FileEntry& entry) {
  resizeBuffer(entry.buffer, kSequentialBufferSize, 0);
}

// An `output` file is written beside the place of its name and later renamed
// onto it; a file read or written in place simply follows a link.
void openChecked(std::string_view name, NameKind kind, FileMode mode, int number, int recordLength,
                 Where where) {
  checkOpenArguments(name, kind, mode, number, recordLength, where);
  FileEntry& entry = entryAt(number, where);
  entry.name = name;
  entry.path = name;
  if (mode == FileMode::output) {
    entry.destination = kind == NameKind::name ? placeOf(name, where) : std::string(name);
    entry.path = entry.destination + std::string(kPendingSuffix);
  }
  switch (mode) {
    case FileMode::input:
      entry.handle = openInput(entry.path, where);
      break;
    case FileMode::output:
      entry.handle = openOutput(entry.destination, entry.path, where);
      break;
    case FileMode::random:
      entry.handle = openRandom(entry.path, where);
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
  openChecked(name, NameKind::name, mode, number, recordLength, where);
}

void openFileAt(std::string_view place, FileMode mode, int number, int recordLength, Where where) {
  openChecked(place, NameKind::place, mode, number, recordLength, where);
}

void openEditedTextFile(std::string_view name, int number, Where where) {
  openFile(name, FileMode::input, number, 0, where);
  entryAt(number, where).lineFeedEndsLine = true;
}

}  // namespace telvorin
