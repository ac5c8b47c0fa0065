#include "store/csv_row.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace telvorin {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kLows = kOnes * 0x7F;

// The high bit of each byte of the word that is 0, and of no other.
uint64_t zeroBytes(uint64_t word) {
  return ~(((word & kLows) + kLows) | word | kLows);
}

// The bytes of the row that are ',' or '"', eight at a time: neither is
// ever part of a Shift-JIS character.
struct Separators {
  uint64_t commas;
  uint64_t quotes;
};

// The word of up to eight bytes from at; the bytes past the end are 0.
uint64_t wordAt(const char* at, const char* end) {
  uint64_t word = 0;
  if (end - at >= 8) {
    std::memcpy(&word, at, sizeof word);
  } else {
    std::memcpy(&word, at, static_cast<size_t>(end - at));
  }
  return word;
}

Separators separatorsAt(const char* at, const char* end) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  const uint64_t word = wordAt(at, end);
  return {zeroBytes(word ^ (kOnes * ',')), zeroBytes(word ^ (kOnes * '"'))};
}

// A field in quotes loses them; gives how many.
int unquote(std::string_view& field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return 0;
  field = field.substr(1, field.size() - 2);
  return 2;
}

// The first field that holds a quote once unquoted becomes the last, as it
// stands.
bool refuseQuotedField(std::string_view row, std::vector<std::string_view>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].find('"') == std::string_view::npos) continue;
    // A field begins the row or follows a comma: a quote before it was its own.
    if (fields[i].data() > row.data() && fields[i].data()[-1] == '"')
      fields[i] = std::string_view(fields[i].data() - 1, fields[i].size() + 2);
    fields.resize(i + 1);
    return false;
  }
  return false;
}

}  // namespace

// The commas are found eight bytes at a time, as the rows of a full file
// come by the hundred thousand; the quotes are only counted, and looked
// at field by field when there are others than those around fields.
bool splitCsvRow(std::string_view row, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* const end = row.data() + row.size();
  const char* start = row.data();  // of the field
  int quotes = 0;
  for (const char* word = row.data(); word < end; word += 8) {
    const Separators found = separatorsAt(word, end);
    // One bit a quote: their sum gathers in the top byte, without a
    // population count the processor may lack.
    quotes += static_cast<int>(((found.quotes >> 7) * kOnes) >> 56);
    for (uint64_t commas = found.commas; commas != 0; commas &= commas - 1) {
      const char* const at = word + std::countr_zero(commas) / 8;
      fields.emplace_back(start, static_cast<size_t>(at - start));
      start = at + 1;
    }
  }
  fields.emplace_back(start, static_cast<size_t>(end - start));
  int around = 0;
  for (std::string_view& field : fields) around += unquote(field);
  return around == quotes || refuseQuotedField(row, fields);
}

}  // namespace telvorin
