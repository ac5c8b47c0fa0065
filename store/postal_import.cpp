#include "store/postal_import.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "services/files.h"
#include "store/block_store.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

constexpr int kPieceBits = 21;
constexpr size_t kPieceSize = size_t{1} << kPieceBits;
constexpr size_t kLengthBytes = 2;

static_assert(kPieceSize == kHugePageSize);

char* pieceAt(const ImportedEntries& entries, size_t piece) {
  return reinterpret_cast<char*>(entries.pieces[piece].start);
}

const char* placeOf(const ImportedEntries& entries, uint32_t place) {
  return pieceAt(entries, place >> kPieceBits) + (place & (kPieceSize - 1));
}

uint64_t* orderOf(ImportedEntries& entries) {
  return reinterpret_cast<uint64_t*>(entries.order.start);
}

// Room for KEN_ALL and JIGYOSYO together from the first, which a larger
// file's order leaves for twice the room.
void makeOrderRoom(ImportedEntries& entries) {
  constexpr size_t kFullFilesEntries = size_t{1} << 18;
  if (entries.count * sizeof(uint64_t) < entries.order.size) return;
  HugeBlock grown =
      makeHugeBlock(std::max(kFullFilesEntries * sizeof(uint64_t), 2 * entries.order.size));
  if (entries.count != 0)
    std::memcpy(grown.start, entries.order.start, entries.count * sizeof(uint64_t));
  entries.order = std::move(grown);
}

std::string_view textAt(const ImportedEntries& entries, uint32_t place) {
  const char* const at = placeOf(entries, place);
  const size_t length =
      static_cast<uint8_t>(at[0]) | static_cast<size_t>(static_cast<uint8_t>(at[1])) << 8;
  return {at + kLengthBytes, length};
}

}  // namespace

void putCodeOfEntry(int32_t code, char* field) {
  const std::array<uint8_t, kCodeFieldWidth> codeField = codeFieldOf(entryWordsOfCode(code));
  std::memcpy(field, codeField.data(), kCodeFieldWidth);
  field[kCodeFieldWidth] = ',';
}

void addImportedEntry(ImportedEntries& entries, int32_t code, std::string_view text) {
  char* const at = addImportedEntryRoom(entries, code, text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
}

char* addImportedEntryRoom(ImportedEntries& entries, int32_t code, size_t size) {
  makeOrderRoom(entries);
  const size_t room = kLengthBytes + size;
  if (entries.pieces.empty() || entries.used + room > kPieceSize) {
    entries.pieces.push_back(makeHugeBlock(kPieceSize));
    entries.used = 0;
  }
  char* const at = pieceAt(entries, entries.pieces.size() - 1) + entries.used;
  at[0] = static_cast<char>(size & 0xFF);
  at[1] = static_cast<char>(size >> 8);
  const uint64_t place = (entries.pieces.size() - 1) << kPieceBits | entries.used;
  entries.used += room;
  orderOf(entries)[entries.count++] = static_cast<uint64_t>(code) << 32 | place;
  return at + kLengthBytes;
}

// By code, keeping the order within one: two passes of a stable radix sort
// on the code's 24 bits, since a full file's entries come by the hundred
// thousand; the second pass brings them back to the order's own room.
void sortByCode(ImportedEntries& entries) {
  constexpr int kDigitBits = 12;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  const HugeBlock other = makeHugeBlock(entries.count * sizeof(uint64_t));
  uint64_t* from = orderOf(entries);
  uint64_t* to = reinterpret_cast<uint64_t*>(other.start);
  for (const int shift : {32, 32 + kDigitBits}) {
    std::vector<uint32_t> starts(kDigits + 1, 0);
    for (size_t i = 0; i < entries.count; ++i) ++starts[(from[i] >> shift & (kDigits - 1)) + 1];
    for (size_t digit = 1; digit <= kDigits; ++digit) starts[digit] += starts[digit - 1];
    for (size_t i = 0; i < entries.count; ++i)
      to[starts[from[i] >> shift & (kDigits - 1)]++] = from[i];
    std::swap(from, to);
  }
}

namespace {

// A text line ends as writeLine ends it.
constexpr std::string_view kLineEnd = "\r\n";
// The lines are made many at a time in the file's buffer, in room for the
// longest.
constexpr size_t kLinesRoom = 64 * 1024;
static_assert(kLinesRoom >= kCodeOfEntrySize + kMaxEntryTextSize + kLineEnd.size());

// The lines of the entries from `next` on, by code, that fit the room at
// out; gives their bytes, and next moves past them. By code the texts lie
// all over the pieces: each is asked for a few entries ahead of its line.
size_t putLines(const ImportedEntries& entries, size_t& next, char* out) {
  constexpr size_t kAhead = 8;
  const uint64_t* const order = reinterpret_cast<const uint64_t*>(entries.order.start);
  size_t used = 0;
  for (; next < entries.count; ++next) {
    const std::string_view text = textAt(entries, static_cast<uint32_t>(order[next]));
    const size_t size = kCodeOfEntrySize + text.size() + kLineEnd.size();
    if (used + size > kLinesRoom) break;
    if (next + kAhead < entries.count)
      __builtin_prefetch(placeOf(entries, static_cast<uint32_t>(order[next + kAhead])));
    char* const line = out + used;
    putCodeOfEntry(static_cast<int32_t>(order[next] >> 32), line);
    if (!text.empty()) std::memcpy(line + kCodeOfEntrySize, text.data(), text.size());
    std::memcpy(line + kCodeOfEntrySize + text.size(), kLineEnd.data(), kLineEnd.size());
    used += size;
  }
  return used;
}

}  // namespace

void writeImportedEntries(ImportedEntries& entries) {
  if (entries.count > 1) sortByCode(entries);
  openFile(kFullTextFileName, FileMode::output, kTextFileNumber);
  // Every few rooms written, the disk is asked to take them while the rest
  // are made, and the sync at the close waits for the last alone.
  constexpr size_t kRoomsAWriteOut = 4;
  for (size_t next = 0, rooms = 1; next < entries.count; ++rooms) {
    auto* const out = reinterpret_cast<char*>(outputRoom(kTextFileNumber, kLinesRoom));
    commitOutput(kTextFileNumber, putLines(entries, next, out));
    if (rooms % kRoomsAWriteOut == 0) startWritingOut(kTextFileNumber);
  }
  closeFiles({kTextFileNumber});
}

}  // namespace telvorin
