#include "store/postal_import.h"

#include <array>
#include <cstring>

#include "services/files.h"
#include "store/block_store.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

constexpr int kPieceBits = 18;
constexpr size_t kPieceSize = size_t{1} << kPieceBits;
constexpr size_t kLengthBytes = 2;

const char* placeOf(const ImportedEntries& entries, uint32_t place) {
  return entries.pieces[place >> kPieceBits].get() + (place & (kPieceSize - 1));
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
  // Room for KEN_ALL and JIGYOSYO together from the first: grown by
  // doubling, the order would be copied and its pages touched anew each
  // time, and only the pages written are ever given memory.
  constexpr size_t kFullFilesEntries = size_t{1} << 18;
  if (entries.order.empty()) entries.order.reserve(kFullFilesEntries);
  const size_t size = kLengthBytes + text.size();
  if (entries.pieces.empty() || entries.used + size > kPieceSize) {
    // Uncleared: only the bytes written are read.
    entries.pieces.emplace_back(new char[kPieceSize]);
    entries.used = 0;
  }
  char* const at = entries.pieces.back().get() + entries.used;
  at[0] = static_cast<char>(text.size() & 0xFF);
  at[1] = static_cast<char>(text.size() >> 8);
  std::memcpy(at + kLengthBytes, text.data(), text.size());
  const uint64_t place = (entries.pieces.size() - 1) << kPieceBits | entries.used;
  entries.used += size;
  entries.order.push_back(static_cast<uint64_t>(code) << 32 | place);
}

// By code, keeping the order within one: two passes of a stable radix sort
// on the code's 24 bits, since a full file's entries come by the hundred
// thousand.
void sortByCode(std::vector<uint64_t>& order) {
  constexpr int kDigitBits = 12;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  std::vector<uint64_t> sorted(order.size());
  for (const int shift : {32, 32 + kDigitBits}) {
    std::vector<uint32_t> starts(kDigits + 1, 0);
    for (const uint64_t key : order) ++starts[(key >> shift & (kDigits - 1)) + 1];
    for (size_t digit = 1; digit <= kDigits; ++digit) starts[digit] += starts[digit - 1];
    for (const uint64_t key : order) sorted[starts[key >> shift & (kDigits - 1)]++] = key;
    order.swap(sorted);
  }
}

void writeImportedEntries(ImportedEntries& entries) {
  sortByCode(entries.order);
  openFile(kFullTextFileName, FileMode::output, kTextFileNumber);
  char field[kCodeOfEntrySize];
  // By code the texts lie all over the pieces: each is asked for a few
  // entries ahead of its line.
  constexpr size_t kAhead = 8;
  const std::vector<uint64_t>& order = entries.order;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + kAhead < order.size())
      __builtin_prefetch(placeOf(entries, static_cast<uint32_t>(order[i + kAhead])));
    putCodeOfEntry(static_cast<int32_t>(order[i] >> 32), field);
    writeLine(kTextFileNumber, {field, sizeof field},
              textAt(entries, static_cast<uint32_t>(order[i])));
  }
  closeFiles({kTextFileNumber});
}

}  // namespace telvorin
