// Lines and lists of sequential files. Bytes move between the file and the
// entry's buffer kSequentialBufferSize at a time; everything below works on
// the buffer in memory.
//
// A written line: its bytes unchanged, then CR LF. A written list: the values
// in decimal (a minus for negative ones, no blank), separated by commas, then
// CR LF. For example 12,565 CR LF.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "services/conversions.h"
#include "services/file_table.h"
#include "services/system.h"

namespace telvorin {

namespace {

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEndOfData = 0x1A;  // Ctrl-Z: nothing after it is data
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kComma = 0x2C;
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kNoByte = -1;

FileEntry& inputEntry(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  if (entry.mode != FileMode::input) raiseError(kErrorBadFileMode, where);
  return entry;
}

FileEntry& outputEntry(int number, Where where) {
  FileEntry& entry = openEntry(number, where);
  if (entry.mode != FileMode::output) raiseError(kErrorBadFileMode, where);
  return entry;
}

// Counts the fills of every file, so that no two fills share a number.
uint64_t fillsSoFar = 0;

void fillBuffer(FileEntry& entry, Where where) {
  if (entry.inMemory) {
    entry.ended = true;
    return;
  }
  const ssize_t got = systemRead(entry.handle, entry.buffer.bytes.get(), entry.buffer.size);
  if (got < 0) raiseSystemError(SystemCall::read, errno, where, entry.name);
  if (entry.lineFeedEndsLine)
    hashBytes(entry.hash, entry.buffer.bytes.get(), static_cast<size_t>(got));
  entry.count = static_cast<int>(got);
  entry.position = 0;
  entry.fill = ++fillsSoFar;
  if (got == 0) entry.ended = true;
}

// The next byte of the data, left in place; kNoByte once the data have ended.
int peekByteSlowly(FileEntry& entry, Where where) {
  if (entry.ended) return kNoByte;
  if (entry.position == entry.count) {
    fillBuffer(entry, where);
    if (entry.ended) return kNoByte;
  }
  const uint8_t byte = entry.buffer.bytes[entry.position];
  if (byte == kEndOfData) {
    entry.ended = true;
    return kNoByte;
  }
  return byte;
}

// A byte in the buffer that is not the end mark needs no more; the rest of
// the cases out of line, so that this is cheap enough to ask per byte.
inline int peekByte(FileEntry& entry, Where where) {
  if (entry.position < entry.count && !entry.ended) {
    const uint8_t byte = entry.buffer.bytes[entry.position];
    if (byte != kEndOfData) return byte;
  }
  return peekByteSlowly(entry, where);
}

void takeByte(FileEntry& entry) {
  ++entry.position;
}

// Takes the next byte when it is this one.
bool takeIf(FileEntry& entry, uint8_t byte, Where where) {
  if (peekByte(entry, where) != byte) return false;
  takeByte(entry);
  return true;
}

// A byte that a line takes as it is: none of CR, LF, NUL and the end mark.
bool isPlainByte(int byte) {
  return byte >= 0x20 ||
         (byte != kCarriageReturn && byte != kLineFeed && byte != kNul && byte != kEndOfData);
}

// How many plain bytes start the room: the bytes of a line are mostly plain.
size_t plainRunLength(const char* start, size_t room) {
  size_t length = 0;
  // Eight bytes at a time, the lowest flagged byte found from its bit (a TAB
  // there is plain). Two words a turn, lines being mostly longer than 16 bytes; a flagged
  // byte is looked at, and the scan goes on after it when it is plain.
  constexpr size_t kWord = sizeof(uint64_t);
  const auto lowBytes = [&](size_t at) { return bytesBelowBlank(start + at); };
  while (length + kWord <= room) {
    uint64_t low = lowBytes(length);
    if (low == 0 && length + 2 * kWord <= room) {
      low = lowBytes(length + kWord);
      length += kWord;
    }
    if (low == 0) {
      length += kWord;
      continue;
    }
    length += static_cast<size_t>(std::countr_zero(low)) / 8;
    if (!isPlainByte(static_cast<uint8_t>(start[length]))) return length;
    ++length;
  }
  while (length < room && isPlainByte(static_cast<uint8_t>(start[length]))) ++length;
  return length;
}

const char* bufferedBytes(const FileEntry& entry) {
  return reinterpret_cast<const char*>(entry.buffer.bytes.get()) + entry.position;
}

// Takes the plain bytes that follow in the buffer at once, as far as the
// line may grow.
void takePlainRun(FileEntry& entry, Text& line) {
  const char* const start = bufferedBytes(entry);
  const size_t room = std::min<size_t>(entry.count - entry.position, kMaxTextLength - line.size());
  const size_t length = plainRunLength(start, room);
  line.append(start, length);
  entry.position += static_cast<int>(length);
}

void skipBlanks(FileEntry& entry, Where where) {
  while (takeIf(entry, kBlank, where)) {
  }
}

// A disk file's buffer grows to kOutputBufferSize, in one step, before its
// first write, so a small file costs no large buffer and a large one goes out
// in large writes.
void makeOutputRoom(FileEntry& entry, Where where) {
  ByteBuffer& buffer = entry.buffer;
  if (buffer.size < static_cast<size_t>(kOutputBufferSize)) {
    resizeBuffer(buffer, kOutputBufferSize, entry.count);
  } else {
    flushOutput(entry, where);
  }
}

void writeBytes(FileEntry& entry, std::string_view bytes, Where where) {
  while (!bytes.empty()) {
    if (static_cast<size_t>(entry.count) == entry.buffer.size) makeOutputRoom(entry, where);
    const size_t moved = std::min(bytes.size(), entry.buffer.size - entry.count);
    std::memcpy(entry.buffer.bytes.get() + entry.count, bytes.data(), moved);
    entry.count += static_cast<int>(moved);
    bytes.remove_prefix(moved);
  }
}

// The bytes of one list item, up to what ends it (left in place).
Text collectItem(FileEntry& entry, Where where) {
  Text item;
  for (;;) {
    const int byte = peekByte(entry, where);
    if (byte == kNoByte || byte == kComma || byte == kBlank || byte == kCarriageReturn) break;
    takeByte(entry);
    if (byte == kNul) continue;
    item.push_back(static_cast<char>(byte));
    // A CR right after a LF inside an item does not end it.
    if (byte == kLineFeed) takeIf(entry, kCarriageReturn, where);
  }
  return item;
}

// Consumes what ended an item: a comma, or a line end, or blanks up to one of them.
void takeItemEnd(FileEntry& entry, Where where) {
  if (takeIf(entry, kComma, where)) return;
  if (takeIf(entry, kBlank, where)) {
    skipBlanks(entry, where);
    if (takeIf(entry, kComma, where)) return;
  }
  if (takeIf(entry, kCarriageReturn, where)) takeIf(entry, kLineFeed, where);
}

// The item as the program writes it: a minus or none, one to five digits,
// then a comma or a CR, with the byte after the CR in the buffer too. An item
// of any other form, or one the buffer does not hold whole, is left to the
// full rules.
bool takePlainListInteger(FileEntry& entry, int16_t& value) {
  if (entry.ended) return false;
  const uint8_t* const start = entry.buffer.bytes.get() + entry.position;
  const uint8_t* const end = entry.buffer.bytes.get() + entry.count;
  const bool negative = start < end && *start == '-';
  const uint8_t* const digits = start + (negative ? 1 : 0);
  constexpr ptrdiff_t kMostDigits = 5;
  const uint8_t* const digitsEnd = digits + std::min(kMostDigits, end - digits);
  const uint8_t* at = digits;
  int32_t magnitude = 0;
  for (; at < digitsEnd; ++at) {
    const unsigned digit = *at - unsigned{'0'};
    if (digit > 9) break;
    magnitude = magnitude * 10 + static_cast<int32_t>(digit);
  }
  if (at == digits || end - at < 2) return false;
  const int32_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT16_MIN || signedValue > INT16_MAX) return false;
  if (*at == kComma) {
    ++at;
  } else if (*at == kCarriageReturn) {
    at += at[1] == kLineFeed ? 2 : 1;
  } else {
    return false;
  }
  value = static_cast<int16_t>(signedValue);
  entry.position = static_cast<int>(at - entry.buffer.bytes.get());
  return true;
}

// Kept out of line: the common items need none of it.
[[gnu::noinline]] int16_t readListIntegerByTheFullRules(FileEntry& entry, Where where) {
  skipBlanks(entry, where);
  if (peekByte(entry, where) == kNoByte) raiseFileError(kErrorInputPastEnd, entry.name, where);
  const Text item = collectItem(entry, where);
  takeItemEnd(entry, where);
  if (item.empty()) return 0;
  // A conversion that fails says which file it read.
  try {
    return roundToInt16(textToNumber(item, where), where);
  } catch (RunTimeError& error) {
    error.fileName = entry.name;
    throw;
  }
}

}  // namespace

void writeLine(int number, std::string_view text, Where where) {
  writeLine(number, text, {}, where);
}

void writeLine(int number, std::string_view head, std::string_view tail, Where where) {
  FileEntry& entry = outputEntry(number, where);
  // The full export writes a hundred thousand short lines: a line that fits
  // the buffer is copied in place, without a call per piece.
  const size_t length = head.size() + tail.size() + kLineEnd.size();
  if (length <= entry.buffer.size - entry.count) {
    // std::copy, not memcpy: an empty piece may have no bytes behind it at all.
    char* out = reinterpret_cast<char*>(entry.buffer.bytes.get()) + entry.count;
    out = std::copy(head.begin(), head.end(), out);
    out = std::copy(tail.begin(), tail.end(), out);
    std::copy(kLineEnd.begin(), kLineEnd.end(), out);
    entry.count += static_cast<int>(length);
    return;
  }
  writeBytes(entry, head, where);
  writeBytes(entry, tail, where);
  writeBytes(entry, kLineEnd, where);
}

uint8_t* outputRoom(int number, size_t size, Where where) {
  FileEntry& entry = outputEntry(number, where);
  ByteBuffer& buffer = entry.buffer;
  if (buffer.size - entry.count < size) {
    if (entry.inMemory) {
      resizeBuffer(buffer, std::max(2 * buffer.size, entry.count + size), entry.count);
    } else {
      makeOutputRoom(entry, where);
      if (buffer.size - entry.count < size) flushOutput(entry, where);
      if (buffer.size < size) resizeBuffer(buffer, size, entry.count);
    }
  }
  return buffer.bytes.get() + entry.count;
}

void commitOutput(int number, size_t size, Where where) {
  FileEntry& entry = outputEntry(number, where);
  entry.count += static_cast<int>(size);
}

void writeList(int number, std::initializer_list<int32_t> values, Where where) {
  FileEntry& entry = outputEntry(number, where);
  Text line;
  for (const int32_t value : values) {
    if (!line.empty()) line.push_back(static_cast<char>(kComma));
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
  }
  line += kLineEnd;
  writeBytes(entry, line, where);
}

int16_t readListInteger(int number, Where where) {
  FileEntry& entry = inputEntry(number, where);
  int16_t value = 0;
  if (takePlainListInteger(entry, value)) return value;
  return readListIntegerByTheFullRules(entry, where);
}

void readLineInto(int number, Text& line, Where where) {
  FileEntry& entry = inputEntry(number, where);
  if (peekByte(entry, where) == kNoByte) raiseFileError(kErrorInputPastEnd, entry.name, where);
  line.clear();
  for (;;) {
    const int byte = peekByte(entry, where);
    if (byte == kNoByte) break;
    if (byte == kCarriageReturn) {
      takeByte(entry);
      takeIf(entry, kLineFeed, where);
      break;
    }
    if (byte == kLineFeed && entry.lineFeedEndsLine) {
      takeByte(entry);
      break;
    }
    if (line.size() == kMaxTextLength) break;
    if (isPlainByte(byte)) {
      takePlainRun(entry, line);
      continue;
    }
    takeByte(entry);
    // A file of the program's own drops its NUL bytes; a user's keeps them,
    // for the update to refuse.
    if (byte == kNul && !entry.lineFeedEndsLine) continue;
    line.push_back(static_cast<char>(byte));
    // A lone LF is a byte of the line, and so is a CR right after it.
    if (byte == kLineFeed && line.size() < kMaxTextLength &&
        takeIf(entry, kCarriageReturn, where)) {
      line.push_back(static_cast<char>(kCarriageReturn));
    }
  }
}

bool readLineInPlace(int number, Text& spill, std::string_view& line, Where where) {
  FileEntry& entry = inputEntry(number, where);
  if (peekByte(entry, where) == kNoByte) return false;
  // Whole in the buffer: plain bytes, then a CR with the byte after it there
  // as well, so that an LF behind it is known.
  const char* const start = bufferedBytes(entry);
  const size_t room = static_cast<size_t>(entry.count - entry.position);
  const size_t length = plainRunLength(start, std::min<size_t>(room, kMaxTextLength));
  if (length + 1 < room && start[length] == static_cast<char>(kCarriageReturn)) {
    const bool lineFeed = start[length + 1] == static_cast<char>(kLineFeed);
    entry.position += static_cast<int>(length + (lineFeed ? 2 : 1));
    line = {start, length};
    return true;
  }
  readLineInto(number, spill, where);
  line = spill;
  return true;
}

BufferedInput bufferedInput(int number, Where where) {
  const FileEntry& entry = inputEntry(number, where);
  if (entry.ended) return {};
  return {.bytes = entry.buffer.bytes.get(),
          .position = static_cast<size_t>(entry.position),
          .count = static_cast<size_t>(entry.count),
          .fill = entry.fill};
}

void skipBufferedInput(int number, size_t size, Where where) {
  inputEntry(number, where).position += static_cast<int>(size);
}

bool atEndOfFile(int number, Where where) {
  FileEntry& entry = inputEntry(number, where);
  return peekByte(entry, where) == kNoByte;
}

// The bytes in the buffer are hashed already; where the data ended at a
// Ctrl-Z the file may go on behind it.
uint64_t hashOfAllBytes(int number, Where where) {
  FileEntry& entry = inputEntry(number, where);
  if (!entry.lineFeedEndsLine) raiseError(kErrorBadFileMode, where);
  while (entry.count > 0 || !entry.ended) fillBuffer(entry, where);
  return finishHash(entry.hash);
}

}  // namespace telvorin
