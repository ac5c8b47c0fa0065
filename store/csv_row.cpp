#include "store/csv_row.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telvorin {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kLows = kOnes * 0x7F;
// Times the low bits of a word's bytes, gathers them in its top byte, the
// first byte's lowest.
constexpr uint64_t kGather = 0x0102040810204080;

// The high bit of each byte of the word that is 0, and of no other.
uint64_t zeroBytes(uint64_t word) {
  return ~(((word & kLows) + kLows) | word | kLows);
}

// Of a block of the row: its commas, a bit a byte from the lowest, and the
// number of its quotes. Neither is ever part of a Shift-JIS character.
struct Separators {
  uint64_t commas;
  int quotes;
};

// keep holds 0xFF for each byte to look at and 0 for each to pass over.
template <size_t kWidth>
Separators separatorsAt(const char* at, const char* keep);

template <>
Separators separatorsAt<8>(const char* at, const char* keep) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  uint64_t word = 0;
  uint64_t kept = 0;
  std::memcpy(&word, at, sizeof word);
  std::memcpy(&kept, keep, sizeof kept);
  word &= kept;
  const uint64_t commas = zeroBytes(word ^ (kOnes * ',')) >> 7;
  const uint64_t quotes = zeroBytes(word ^ (kOnes * '"')) >> 7;
  // One bit a quote: their sum gathers in the top byte, without a
  // population count the processor may lack.
  return {(commas * kGather) >> 56, static_cast<int>((quotes * kOnes) >> 56)};
}

// The separators of a window of 64 bytes, a block at a time: the commas
// of a whole window are then taken in one loop, whose end the processor
// cannot foresee, and not in one a block.
constexpr size_t kWindow = 64;

// Bytes to keep for a window whose first n bytes are passed over: from
// kKeep + kWindow - n.
constexpr std::array<char, 2 * kWindow> kKeep = [] {
  std::array<char, 2 * kWindow> keep = {};
  for (size_t i = kWindow; i < keep.size(); ++i) keep[i] = static_cast<char>(0xFF);
  return keep;
}();

template <size_t kWidth>
Separators windowAt(const char* at, size_t passed = 0) {
  const char* const keep = kKeep.data() + kWindow - passed;
  Separators window = {0, 0};
  for (size_t block = 0; block < kWindow; block += kWidth) {
    const Separators found = separatorsAt<kWidth>(at + block, keep + block);
    window.commas |= found.commas << block;
    window.quotes += found.quotes;
  }
  return window;
}

#if defined(__SSE2__)
// Sixteen bytes a block; the quotes are counted by byte over the window
// and summed once.
template <>
Separators windowAt<16>(const char* at, size_t passed) {
  const char* const keep = kKeep.data() + kWindow - passed;
  uint64_t commas = 0;
  __m128i quotes = _mm_setzero_si128();
  for (size_t block = 0; block < kWindow; block += 16) {
    const __m128i bytes =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + block)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + block)));
    const auto found =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
    commas |= uint64_t{found} << block;
    // A match is -1: taking it away adds one.
    quotes = _mm_sub_epi8(quotes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
  }
  // The quotes summed by halves, each in the low word of its half.
  const __m128i sums = _mm_sad_epu8(quotes, _mm_setzero_si128());
  return {commas, _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4)};
}
#endif

// Keeps field i, its quotes taken off when they stand around it; gives
// how many were.
int keepField(CsvFields& fields, size_t i, const char* start, const char* end) {
  const auto size = static_cast<size_t>(end - start);
  const size_t quoted = size >= 2 && start[0] == '"' && end[-1] == '"' ? 1 : 0;
  fields.kept[std::min(i, kKeptCsvFields)] = {start + quoted, size - 2 * quoted};
  return static_cast<int>(2 * quoted);
}

// The first field that holds a quote once unquoted becomes the last, as it
// stands.
bool refuseQuotedField(std::string_view row, CsvFields& fields) {
  for (size_t i = 0;; ++i) {
    const std::string_view field = row.substr(0, row.find(','));
    std::string_view inside = field;
    if (inside.size() >= 2 && inside.front() == '"' && inside.back() == '"')
      inside = inside.substr(1, inside.size() - 2);
    if (inside.find('"') != std::string_view::npos || field.size() == row.size()) {
      if (i < kKeptCsvFields) fields.kept[i] = field;
      fields.count = i + 1;
      fields.badQuote = i;
      return false;
    }
    row.remove_prefix(field.size() + 1);
  }
}

// The commas are found a window at a time, as the rows of a full file come
// by the hundred thousand; the quotes are only counted, and looked at field
// by field when there are others than those around fields.
template <size_t kWidth>
bool splitWith(std::string_view row, CsvFields& fields) {
  const char* const end = row.data() + row.size();
  const char* start = row.data();  // of the field
  size_t count = 0;
  int quotes = 0;
  int around = 0;
  for (const char* window = row.data(); window < end; window += kWindow) {
    // The bytes past the row may not be read: its last window ends at its
    // end, the bytes seen before passed over, or is a copy in a short row.
    char last[kWindow];
    const char* bytes = window;
    size_t passed = 0;
    if (static_cast<size_t>(end - window) < kWindow) {
      if (row.size() >= kWindow) {
        passed = static_cast<size_t>(window + kWindow - end);
        window = bytes = end - kWindow;
      } else {
        std::memset(last, 0, kWindow);
        std::memcpy(last, window, static_cast<size_t>(end - window));
        bytes = last;
      }
    }
    const Separators found = windowAt<kWidth>(bytes, passed);
    quotes += found.quotes;
    for (uint64_t commas = found.commas; commas != 0; commas &= commas - 1) {
      const char* const at = window + std::countr_zero(commas);
      around += keepField(fields, count++, start, at);
      start = at + 1;
    }
  }
  around += keepField(fields, count++, start, end);
  fields.count = count;
  fields.badQuote = count;
  return around == quotes || refuseQuotedField(row, fields);
}

}  // namespace

bool splitCsvRow(std::string_view row, CsvFields& fields) {
#if defined(__SSE2__)
  return splitWith<16>(row, fields);
#else
  return splitWith<8>(row, fields);
#endif
}

bool splitCsvRowPortably(std::string_view row, CsvFields& fields) {
  return splitWith<8>(row, fields);
}

}  // namespace telvorin
