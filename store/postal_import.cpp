#include "store/postal_import.h"

#include <algorithm>
#include <cstring>

#include "services/files.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

constexpr int kPieceBits = 18;
constexpr size_t kPieceSize = size_t{1} << kPieceBits;
constexpr size_t kLengthBytes = 2;

std::string_view textAt(const ImportedEntries& entries, uint32_t place) {
  const char* at = entries.pieces[place >> kPieceBits].get() + (place & (kPieceSize - 1));
  const size_t length =
      static_cast<uint8_t>(at[0]) | static_cast<size_t>(static_cast<uint8_t>(at[1])) << 8;
  return {at + kLengthBytes, length};
}

}  // namespace

void putCodeOfEntry(int32_t code, char* field) {
  for (int i = 7; i >= 0; --i) {
    if (i == 3) {
      field[i] = '-';
      continue;
    }
    field[i] = static_cast<char>('0' + code % 10);
    code /= 10;
  }
  field[8] = ',';
}

void addImportedEntry(ImportedEntries& entries, int32_t code, std::string_view text) {
  const size_t size = kLengthBytes + text.size();
  if (entries.pieces.empty() || entries.used + size > kPieceSize) {
    entries.pieces.push_back(std::make_unique<char[]>(kPieceSize));
    entries.used = 0;
  }
  char* const at = entries.pieces.back().get() + entries.used;
  at[0] = static_cast<char>(text.size() & 0xFF);
  at[1] = static_cast<char>(text.size() >> 8);
  std::memcpy(at + kLengthBytes, text.data(), text.size());
  const auto piece = static_cast<uint32_t>(entries.pieces.size() - 1);
  entries.places.push_back(piece << kPieceBits | static_cast<uint32_t>(entries.used));
  entries.used += size;
  const uint64_t number = entries.order.size();
  entries.order.push_back(static_cast<uint64_t>(code) << 32 | number);
}

void writeImportedEntries(ImportedEntries& entries) {
  std::sort(entries.order.begin(), entries.order.end());
  openFile(kFullTextFileName, FileMode::output, kTextFileNumber);
  char field[kCodeOfEntrySize];
  for (const uint64_t key : entries.order) {
    putCodeOfEntry(static_cast<int32_t>(key >> 32), field);
    writeLine(kTextFileNumber, {field, sizeof field},
              textAt(entries, entries.places[key & 0xFFFFFFFF]));
  }
  closeFiles({kTextFileNumber});
}

}  // namespace telvorin
