// The file table, and the operations on whole open files: closing, length,
// putting on disk.
#include "services/file_table.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

// An entry is made the first time its number is used: a run opens a few of
// the numbers, and a table of whole entries would be built, and its pages
// written, at every start.
std::unique_ptr<FileEntry> fileTable[kMaxFileNumber];

// Frees the slot even when the close fails. A memory file has no handle, so its result is 0. errno
// is put back last because resetting the entry releases memory and may change it, and callers read
// it after a nonzero result.
int closeHandle(FileEntry& entry) {
  const int result = entry.inMemory ? 0 : systemClose(entry.handle);
  const int error = errno;
  ByteBuffer buffer = std::move(entry.buffer);  // kept for the next file
  entry = FileEntry{};
  entry.buffer = std::move(buffer);
  errno = error;
  return result;
}

// An `output` file is complete, and on disk, once closed; it takes its name
// only with commitPendingFiles, so that a job that fails half-way leaves every
// file it meant to replace as it was.
void closeOutput(FileEntry& entry, Where where) {
  flushOutput(entry, where);
  const std::string name = entry.name;
  if (systemSyncData(entry.handle) != 0) {
    const int error = errno;
    releaseEntry(entry);
    raiseSystemError(SystemCall::sync, error, where, name);
  }
  Place bytes{entry.directory, std::move(entry.path)};
  Place destination{entry.directory, std::move(entry.destination)};
  const bool keepReplaced = entry.keepReplaced;
  if (closeHandle(entry) != 0) raiseSystemError(SystemCall::close, errno, where, name);
  addPendingFile(std::move(bytes), std::move(destination), keepReplaced);
}

// What a file holds back in memory goes to the system.
void writeOutHeldBytes(FileEntry& entry, Where where) {
  if (entry.mode == FileMode::output) flushOutput(entry, where);
  if (entry.mode == FileMode::random) writeOutRecords(entry, where);
}

void closeEntry(FileEntry& entry, Where where) {
  // A memory `output` file has nothing to sync or rename, so it falls through to the plain close
  // and its content is dropped.
  if (entry.mode == FileMode::output && !entry.inMemory) {
    closeOutput(entry, where);
    return;
  }
  if (entry.mode == FileMode::random) writeOutRecords(entry, where);
  const std::string name = entry.name;
  if (closeHandle(entry) != 0) raiseSystemError(SystemCall::close, errno, where, name);
}

}  // namespace

// `kept` must not exceed the old allocation or the new size. A full buffer of 65536 bytes asked
// for 131072 moves to a new block; a later request for 1000 only lowers `size` and keeps the room.
void resizeBuffer(ByteBuffer& buffer, size_t size, size_t kept) {
  if (size > buffer.room) {
    std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    // A buffer never allocated has a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (kept > 0) std::memcpy(bytes.get(), buffer.bytes.get(), kept);
    buffer.bytes = std::move(bytes);
    buffer.room = size;
  }
  buffer.size = size;
}

FileEntry& entryAt(int number, Where where) {
  if (number < 1 || number > kMaxFileNumber) raiseError(kErrorBadFileNumber, where);
  std::unique_ptr<FileEntry>& entry = fileTable[number - 1];
  if (!entry) entry = std::make_unique<FileEntry>();
  return *entry;
}

// A number never opened has no entry yet, and none is made for it here:
// this is the lookup of every record read and every byte written.
FileEntry& openEntry(int number, Where where) {
  if (number < 1 || number > kMaxFileNumber) raiseError(kErrorBadFileNumber, where);
  FileEntry* const entry = fileTable[number - 1].get();
  if (entry == nullptr || !entry->open) raiseError(kErrorBadFileNumber, where);
  return *entry;
}

bool isOpenName(std::string_view name) {
  for (const std::unique_ptr<FileEntry>& entry : fileTable) {
    if (entry && entry->open && entry->name == name) return true;
  }
  return false;
}

void checkFileName(std::string_view name, Where where) {
  constexpr size_t kMaxNameLength = 255;
  const bool valid = !name.empty() && name.size() <= kMaxNameLength && name != "." &&
                     name != ".." &&
                     name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  if (!valid) raiseError(kErrorBadFileName, where);
}

void flushOutput(FileEntry& entry, Where where) {
  // A memory file grows only when full, doubling so that repeated appends copy little.
  if (entry.inMemory) {
    const size_t count = static_cast<size_t>(entry.count);
    if (count == entry.buffer.size) resizeBuffer(entry.buffer, 2 * count, count);
    return;
  }
  if (entry.count == 0) return;
  const ssize_t written = systemWrite(entry.handle, entry.buffer.bytes.get(), entry.count);
  if (written == entry.count) {
    entry.count = 0;
    return;
  }
  // releaseEntry clears the name, so it is copied first. A short write is not retried.
  const int error = errno;
  const std::string name = entry.name;
  releaseEntry(entry);
  raiseWriteFailure(written, error, name, where);
}

void raiseWriteFailure(ssize_t written, int error, std::string_view name, Where where) {
  // A short count, say 1000 of 4096 bytes, sets no errno, so it is reported as a full disk
  // instead.
  if (written < 0) raiseSystemError(SystemCall::write, error, where, name);
  raiseFileError(kErrorDiskFull, name, where);
}

void releaseEntry(FileEntry& entry) {
  closeHandle(entry);
}

void closeFiles(std::initializer_list<int> numbers, Where where) {
  if (numbers.size() == 0) {
    for (const std::unique_ptr<FileEntry>& entry : fileTable) {
      if (entry && entry->open) closeEntry(*entry, where);
    }
    return;
  }
  for (const int number : numbers) {
    if (number < 1 || number > kMaxFileNumber) continue;
    const std::unique_ptr<FileEntry>& entry = fileTable[number - 1];
    if (entry && entry->open) closeEntry(*entry, where);
  }
}

void abandonFiles() {
  for (const std::unique_ptr<FileEntry>& entry : fileTable) {
    if (entry && entry->open) releaseEntry(*entry);
  }
  forgetPendingFiles();
}

void abandonRun() {
  abandonFiles();
  undoAll();
}

int32_t fileLength(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  if (entry.lengthAtOpen >= 0) return static_cast<int32_t>(entry.lengthAtOpen);
  writeOutHeldBytes(entry, where);
  struct stat status {};
  if (systemFileStatus(entry.handle, &status) != 0) {
    raiseSystemError(SystemCall::status, errno, where, entry.name);
  }
  return static_cast<int32_t>(status.st_size);
}

FileIdentity identityOf(const struct stat& status) {
  return {.device = static_cast<uint64_t>(status.st_dev),
          .inode = static_cast<uint64_t>(status.st_ino),
          .size = static_cast<int64_t>(status.st_size),
          .modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec),
          .modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec),
          .changedSeconds = static_cast<int64_t>(status.st_ctim.tv_sec),
          .changedNanoseconds = static_cast<int64_t>(status.st_ctim.tv_nsec)};
}

// Unlike fileLength, this writes nothing out first, so size and times are those the system has so
// far.
FileIdentity identifyFile(int number, Where where) {
  const FileEntry& entry = openEntry(number, where);
  struct stat status {};
  if (systemFileStatus(entry.handle, &status) != 0) {
    raiseSystemError(SystemCall::status, errno, where);
  }
  return identityOf(status);
}

void syncFile(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  writeOutHeldBytes(entry, where);
  if (systemSync(entry.handle) != 0) {
    raiseSystemError(SystemCall::sync, errno, where, entry.name);
  }
}

void startWritingOut(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  writeOutHeldBytes(entry, where);
  systemStartWriteback(entry.handle, 0, 0);
}

// Some file systems cannot sync a directory (EINVAL); they have nothing to put on disk.
void syncDirectory(int directory, Where where) {
  if (directory != kCurrentDirectory) {
    // The handle belongs to the caller and stays open.
    if (systemSync(directory) != 0 && errno != EINVAL)
      raiseSystemError(SystemCall::sync, errno, where);
    return;
  }
  const int handle = systemOpen(".", O_RDONLY | O_DIRECTORY);
  if (handle < 0) raiseSystemError(SystemCall::open, errno, where);
  if (systemSync(handle) != 0 && errno != EINVAL) {
    // Saved because closing the handle may overwrite errno.
    const int error = errno;
    systemClose(handle);
    raiseSystemError(SystemCall::sync, error, where);
  }
  if (systemClose(handle) != 0) raiseSystemError(SystemCall::close, errno, where);
}

}  // namespace telvorin
