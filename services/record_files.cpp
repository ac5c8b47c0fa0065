// Fixed-length records of `random` files: record r covers the bytes from
// (r - 1) * record length, and each read or write is one system call; a read
// of the record the buffer already holds is none.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "services/file_table.h"
#include "services/system.h"

namespace telvorin {

namespace {

constexpr uint8_t kRecordPadding = 0x20;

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
  return static_cast<off_t>(record - 1) * static_cast<off_t>(entry.buffer.size());
}

}  // namespace

uint64_t recordGeneration(int number, Where where) {
  FileEntry& entry = randomEntry(number, where);
  if (entry.generation == 0) markBufferChanged(entry);
  return entry.generation;
}

std::span<const uint8_t> recordView(int number, Where where) {
  return randomEntry(number, where).buffer;
}

// What the file does not hold of the record reads as 0x00.
void readRecord(int number, int32_t record, Where where) {
  FileEntry& entry = randomEntry(number, where);
  const off_t offset = recordOffset(entry, record, where);
  if (record == entry.bufferedRecord) return;
  entry.bufferedRecord = 0;
  markBufferChanged(entry);
  const ssize_t got = systemReadAt(entry.handle, entry.buffer.data(), entry.buffer.size(), offset);
  if (got < 0) raiseSystemError(SystemCall::read, errno, where, entry.name);
  std::fill(entry.buffer.begin() + got, entry.buffer.end(), 0);
  entry.bufferedRecord = record;
}

void writeRecord(int number, int32_t record, Where where) {
  FileEntry& entry = randomEntry(number, where);
  const off_t offset = recordOffset(entry, record, where);
  const ssize_t size = static_cast<ssize_t>(entry.buffer.size());
  entry.bufferedRecord = 0;
  const ssize_t written = systemWriteAt(entry.handle, entry.buffer.data(), size, offset);
  if (written == size) {
    entry.bufferedRecord = record;
    return;
  }
  const int error = errno;
  const std::string name = entry.name;
  releaseEntry(entry);
  raiseWriteFailure(written, error, name, where);
}

void setRecordText(int number, std::string_view text, Where where) {
  FileEntry& entry = randomEntry(number, where);
  entry.bufferedRecord = 0;
  markBufferChanged(entry);
  std::vector<uint8_t>& buffer = entry.buffer;
  const size_t copied = std::min(text.size(), buffer.size());
  std::memcpy(buffer.data(), text.data(), copied);
  std::fill(buffer.begin() + copied, buffer.end(), kRecordPadding);
}

}  // namespace telvorin
