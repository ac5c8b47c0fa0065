// Fixed-length records of `random` files: record r covers the bytes from
// (r - 1) * record length. Records move through a window of kWindowSize
// bytes: a read fills it from the record asked for on, so that a walk over
// the file makes one system call per window; consecutive writes gather in it
// and go out together when it is full, when the file is read, synced,
// measured or closed, or when a write does not follow on. A write's failure
// can thus surface at any of these, always before the file is closed.
//
// A record read whole into the window is shown from there, not copied into
// the record buffer; it is copied only when it is to be written, and a
// record the file holds only part of is made up in the buffer.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/file_table.h"
#include "services/system.h"

namespace telvorin {

namespace {

constexpr uint8_t kRecordPadding = 0x20;
constexpr size_t kWindowSize = 64 * 1024;

// Generations are counted over all files, so no two buffers share one.
uint64_t lastGeneration = 0;

void markBufferChanged(FileEntry& entry) {
  entry.generation = ++lastGeneration;
}

FileEntry& randomEntry(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  if (entry.mode != FileMode::random) raiseError(kErrorBadFileMode, where);
  return entry;
}

off_t recordOffset(const FileEntry& entry, int32_t record, Where where) {
  if (record < 1) raiseError(kErrorBadRecordNumber, where);
  return static_cast<off_t>(record - 1) * static_cast<off_t>(entry.buffer.size);
}

size_t windowRecords(const FileEntry& entry) {
  return std::max<size_t>(1, kWindowSize / entry.buffer.size);
}

void dropWindow(FileEntry& entry) {
  entry.windowBytes = 0;
  entry.windowRecord = 0;
  entry.windowPending = false;
}

// Sized once per file; its bytes are never cleared, only overwritten.
void makeWindowRoom(FileEntry& entry) {
  const size_t size = windowRecords(entry) * entry.buffer.size;
  if (entry.windowSize == size) return;
  entry.window.reset(new uint8_t[size]);
  entry.windowSize = size;
}

// The place of record in the window, or npos when the window does not cover it.
size_t windowPlace(const FileEntry& entry, int32_t record) {
  if (entry.windowRecord == 0 || record < entry.windowRecord) return std::string_view::npos;
  const size_t slot = static_cast<size_t>(record - entry.windowRecord);
  return slot < windowRecords(entry) ? slot * entry.buffer.size : std::string_view::npos;
}

void fillWindow(FileEntry& entry, int32_t record, Where where) {
  const off_t offset = recordOffset(entry, record, where);
  dropWindow(entry);
  makeWindowRoom(entry);
  const ssize_t got = systemReadAt(entry.handle, entry.window.get(), entry.windowSize, offset);
  if (got < 0) raiseSystemError(SystemCall::read, errno, where, entry.name);
  entry.windowBytes = static_cast<size_t>(got);
  entry.windowRecord = record;
}

// What the file does not hold of a record reads as 0x00.
void copyFromWindow(FileEntry& entry, size_t place) {
  uint8_t* const buffer = entry.buffer.bytes.get();
  const size_t held = entry.windowBytes > place ? entry.windowBytes - place : 0;
  const size_t copied = std::min(held, entry.buffer.size);
  std::memcpy(buffer, entry.window.get() + place, copied);
  std::fill(buffer + copied, buffer + entry.buffer.size, 0);
}

// The record shown from the window goes into the buffer, as writeRecord
// takes it from there.
void copyViewIntoBuffer(FileEntry& entry) {
  uint8_t* const buffer = entry.buffer.bytes.get();
  if (entry.recordBytes == buffer) return;
  std::memcpy(buffer, entry.recordBytes, entry.buffer.size);
  entry.recordBytes = buffer;
}

}  // namespace

void writeOutRecords(FileEntry& entry, Where where) {
  if (!entry.windowPending) return;
  const off_t offset = recordOffset(entry, entry.windowRecord, where);
  const ssize_t size = static_cast<ssize_t>(entry.windowBytes);
  const ssize_t written = systemWriteAt(entry.handle, entry.window.get(), size, offset);
  dropWindow(entry);
  if (written == size) return;
  const int error = errno;
  const std::string name = entry.name;
  releaseEntry(entry);
  raiseWriteFailure(written, error, name, where);
}

uint64_t recordGeneration(int number, Where where) {
  FileEntry& entry = randomEntry(number, where);
  if (entry.generation == 0) markBufferChanged(entry);
  return entry.generation;
}

std::span<const uint8_t> recordView(int number, Where where) {
  const FileEntry& entry = randomEntry(number, where);
  return {entry.recordBytes, entry.buffer.size};
}

void readRecord(int number, int32_t record, Where where) {
  FileEntry& entry = randomEntry(number, where);
  recordOffset(entry, record, where);
  if (record == entry.bufferedRecord) return;
  writeOutRecords(entry, where);
  entry.bufferedRecord = 0;
  entry.recordBytes = entry.buffer.bytes.get();
  markBufferChanged(entry);
  if (windowPlace(entry, record) == std::string_view::npos) fillWindow(entry, record, where);
  const size_t place = windowPlace(entry, record);
  if (place + entry.buffer.size <= entry.windowBytes) {
    entry.recordBytes = entry.window.get() + place;
  } else {
    copyFromWindow(entry, place);
  }
  entry.bufferedRecord = record;
}

void writeRecord(int number, int32_t record, Where where) {
  FileEntry& entry = randomEntry(number, where);
  recordOffset(entry, record, where);
  copyViewIntoBuffer(entry);
  const bool followsOn = entry.windowPending && windowPlace(entry, record) == entry.windowBytes;
  if (!followsOn) {
    writeOutRecords(entry, where);
    dropWindow(entry);
    makeWindowRoom(entry);
    entry.windowRecord = record;
    entry.windowPending = true;
  }
  std::memcpy(entry.window.get() + entry.windowBytes, entry.buffer.bytes.get(), entry.buffer.size);
  entry.windowBytes += entry.buffer.size;
  entry.bufferedRecord = record;
  if (entry.windowBytes == entry.windowSize) writeOutRecords(entry, where);
}

void setRecordText(int number, std::string_view text, Where where) {
  FileEntry& entry = randomEntry(number, where);
  entry.bufferedRecord = 0;
  entry.recordBytes = entry.buffer.bytes.get();
  markBufferChanged(entry);
  uint8_t* const buffer = entry.buffer.bytes.get();
  const size_t copied = std::min(text.size(), entry.buffer.size);
  std::memcpy(buffer, text.data(), copied);
  std::fill(buffer + copied, buffer + entry.buffer.size, kRecordPadding);
}

// Loops over short reads, as a file cut short meanwhile may give them; the
// window is left as it was.
void readRecordRun(int number, int32_t first, int32_t count, ByteBuffer& bytes, Where where) {
  FileEntry& entry = randomEntry(number, where);
  const off_t offset = recordOffset(entry, first, where);
  writeOutRecords(entry, where);
  const size_t size = static_cast<size_t>(std::max(count, 0)) * entry.buffer.size;
  // Grown once and then kept: only what the file does not hold is cleared.
  resizeBuffer(bytes, size, 0);
  uint8_t* const into = bytes.bytes.get();
  size_t got = 0;
  while (got < size) {
    const ssize_t read =
        systemReadAt(entry.handle, into + got, size - got, offset + static_cast<off_t>(got));
    if (read < 0) raiseSystemError(SystemCall::read, errno, where, entry.name);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  std::fill(into + got, into + size, 0);
}

}  // namespace telvorin
