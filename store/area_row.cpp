#include "store/area_row.h"

#include <algorithm>
#include <bit>

#include "services/shift_jis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telvorin {

#if defined(__SSE2__)

namespace {

constexpr size_t kChunk = 16;
constexpr size_t kWordBits = 64;

// The shape: fields 0 to 2 of fixed width, then the six quoted texts
// (readings, then prefecture, city, town), then six flags of one byte.
// '?' is any byte but a comma or a quote.
constexpr std::string_view kHeadShape = R"(?????,"?????","???????",)";
constexpr std::string_view kTailShape = ",?,?,?,?,?,?";
// The code's digits are the third field's, in the quotes that end the
// head; the mark is field 13, the fifth flag of the tail.
constexpr size_t kCodeSize = 7;
constexpr size_t kCodeAt = kHeadShape.size() - 2 - kCodeSize;
constexpr size_t kMarkFromEnd = 3;
constexpr size_t kMiddleFields = 6;
constexpr size_t kMiddleCommas = kMiddleFields - 1;
constexpr size_t kFirstText = kMiddleFields - 3;
// The middle, the six texts with their quotes and commas, is found in a
// window of chunks that ends at the row's end and begins before the head's
// last comma: as bits of two words, rows of up to 151 bytes, all but one in
// a hundred of KEN_ALL's.
constexpr size_t kWindowChunks = 8;
constexpr size_t kMinMiddle = 3 * kMiddleFields - 1;
constexpr size_t kMaxRow = kHeadShape.size() - 1 + kWindowChunks * kChunk;
static_assert(kMaxRow == kMaxPlainAreaRow);

// The bits of the sixteen bytes of the shape from `from` that are the byte.
constexpr uint32_t shapeBits(std::string_view shape, size_t from, char byte) {
  uint32_t bits = 0;
  for (size_t i = 0; i < kChunk; ++i) {
    if (from + i < shape.size() && shape[from + i] == byte) bits |= uint32_t{1} << i;
  }
  return bits;
}

__m128i chunkAt(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

uint32_t bitsOf(__m128i bytes, char byte) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}

// The commas and quotes of sixteen bytes of a shape, from its byte `from`,
// as bits from `skip` on.
struct ShapeBits {
  uint32_t commas;
  uint32_t quotes;
  uint32_t kept;
};

constexpr ShapeBits shapeBitsOf(std::string_view shape, size_t from, size_t skip) {
  return {shapeBits(shape, from, ',') << skip, shapeBits(shape, from, '"') << skip,
          0xFFFFu << skip & 0xFFFF};
}

bool hasShape(const char* at, const ShapeBits& shape) {
  const __m128i bytes = chunkAt(at);
  return (bitsOf(bytes, ',') & shape.kept) == shape.commas &&
         (bitsOf(bytes, '"') & shape.kept) == shape.quotes;
}

// The head in two chunks that overlap; the tail in the row's last chunk,
// whose first bytes end the town.
bool hasHeadAndTail(std::string_view row) {
  constexpr size_t kSecond = kHeadShape.size() - kChunk;
  constexpr ShapeBits kHeadStart = shapeBitsOf(kHeadShape, 0, 0);
  constexpr ShapeBits kHeadEnd = shapeBitsOf(kHeadShape, kSecond, 0);
  constexpr ShapeBits kTail = shapeBitsOf(kTailShape, 0, kChunk - kTailShape.size());
  return hasShape(row.data(), kHeadStart) && hasShape(row.data() + kSecond, kHeadEnd) &&
         hasShape(row.data() + row.size() - kChunk, kTail);
}

// A bit for each byte of the window, from its first byte.
struct WindowBits {
  uint64_t low = 0;
  uint64_t high = 0;
};

WindowBits operator&(WindowBits a, WindowBits b) {
  return {a.low & b.low, a.high & b.high};
}
WindowBits operator|(WindowBits a, WindowBits b) {
  return {a.low | b.low, a.high | b.high};
}
WindowBits operator<<(WindowBits bits, int by) {
  return {bits.low << by, bits.high << by | bits.low >> (64 - by)};
}
WindowBits operator>>(WindowBits bits, int by) {
  return {bits.low >> by | bits.high << (64 - by), bits.high >> by};
}
bool operator!=(WindowBits a, WindowBits b) {
  return a.low != b.low || a.high != b.high;
}

// The bits from `at` on.
WindowBits bitsFrom(size_t at) {
  const uint64_t all = ~uint64_t{0};
  if (at < kWordBits) return {all << at, all};
  return {0, at < 2 * kWordBits ? all << (at - kWordBits) : 0};
}

// The bits from `first` to `last`.
WindowBits bitsBetween(size_t first, size_t last) {
  const WindowBits to = bitsFrom(last + 1);
  return bitsFrom(first) & WindowBits{~to.low, ~to.high};
}

struct Window {
  WindowBits commas;
  WindowBits quotes;
};

// The window of `chunks` chunks that ends at the row's end, four chunks
// to a word.
Window windowOf(std::string_view row, size_t chunks) {
  constexpr size_t kChunksAWord = kWordBits / kChunk;
  const char* const start = row.data() + row.size() - chunks * kChunk;
  Window window;
  for (size_t i = 0; i < std::min(chunks, kChunksAWord); ++i) {
    const __m128i bytes = chunkAt(start + i * kChunk);
    window.commas.low |= uint64_t{bitsOf(bytes, ',')} << i * kChunk;
    window.quotes.low |= uint64_t{bitsOf(bytes, '"')} << i * kChunk;
  }
  for (size_t i = kChunksAWord; i < chunks; ++i) {
    const __m128i bytes = chunkAt(start + i * kChunk);
    window.commas.high |= uint64_t{bitsOf(bytes, ',')} << (i - kChunksAWord) * kChunk;
    window.quotes.high |= uint64_t{bitsOf(bytes, '"')} << (i - kChunksAWord) * kChunk;
  }
  return window;
}

// The places in the row of the middle's commas: false unless there are
// five, no two of them, the head's last and the tail's first within two
// bytes (each field has room for its quotes), and the middle's quotes are
// on either side of each and nowhere else.
bool findMiddleCommas(std::string_view row, std::array<size_t, kMiddleCommas>& places) {
  const size_t chunks = (row.size() - kHeadShape.size() + kChunk) / kChunk;
  const size_t start = row.size() - chunks * kChunk;
  const size_t first = kHeadShape.size() - start;  // the middle's first bit
  const size_t last = row.size() - kTailShape.size() - 1 - start;
  const Window window = windowOf(row, chunks);
  const WindowBits commas = window.commas & bitsBetween(first - 1, last + 1);
  const WindowBits middle = bitsBetween(first, last);
  if ((commas & (commas << 1 | commas << 2)) != WindowBits{} ||
      (window.quotes & middle) != ((commas << 1 | commas >> 1) & middle))
    return false;
  size_t count = 0;
  const WindowBits inside = commas & middle;
  for (int word = 0; word < 2; ++word) {
    for (uint64_t bits = word == 0 ? inside.low : inside.high; bits != 0; bits &= bits - 1) {
      if (count == kMiddleCommas) return false;
      places[count++] = start + word * kWordBits + static_cast<size_t>(std::countr_zero(bits));
    }
  }
  return count == kMiddleCommas;
}

constexpr char kParenthesisLead = '\x81';
constexpr char kOpeningTrail = '\x69';  // （
constexpr char kClosingTrail = '\x6A';  // ）

struct Parentheses {
  bool opens = false;
  bool closes = false;
};

// Whether the chunk's bytes of whole are characters of two bytes, the
// first at an even place; with which parentheses they hold, where asked.
[[gnu::always_inline]] inline bool scanChunk(const char* at, uint32_t whole, Parentheses* found) {
  const __m128i bytes = chunkAt(at);
  if ((shiftJisPairBits(bytes) & whole) != whole) return false;
  if (found == nullptr) return true;
  const uint32_t leads = bitsOf(bytes, kParenthesisLead) & whole & 0x5555;
  found->opens |= (leads & bitsOf(bytes, kOpeningTrail) >> 1) != 0;
  found->closes |= (leads & bitsOf(bytes, kClosingTrail) >> 1) != 0;
  return true;
}

// Whether the text is characters of two bytes, with which parentheses it
// holds where asked, a chunk at a time from its start, the last ending at
// its end. A shorter text is read in the chunk that ends with it, over the
// row's bytes before it.
[[gnu::always_inline]] inline bool scanPairs(std::string_view text, Parentheses* found) {
  const size_t size = text.size();
  if (size % 2 != 0) return false;
  if (size < kChunk) {
    const uint32_t whole = 0xFFFFu << (kChunk - size) & 0xFFFF;
    return scanChunk(text.data() + size - kChunk, whole, found);
  }
  for (size_t at = 0; at < size; at += kChunk) {
    if (!scanChunk(text.data() + std::min(at, size - kChunk), 0xFFFF, found)) return false;
  }
  return true;
}

}  // namespace

bool readPlainAreaRow(std::string_view row, AreaRow& area) {
  constexpr size_t kMinRow = kHeadShape.size() + kMinMiddle + kTailShape.size();
  if (row.size() < kMinRow || row.size() > kMaxRow || !hasHeadAndTail(row)) return false;
  std::array<size_t, kMiddleCommas> commas;
  if (!findMiddleCommas(row, commas)) return false;
  const char* const bytes = row.data();
  for (size_t i = 0; i < area.texts.size(); ++i) {
    const size_t start = commas[kFirstText + i - 1] + 2;
    const size_t end =
        i + 1 < area.texts.size() ? commas[kFirstText + i] - 1 : row.size() - kTailShape.size() - 1;
    area.texts[i] = {bytes + start, end - start};
  }
  area.codeField = {bytes + kCodeAt, kCodeSize};
  area.mark = {bytes + row.size() - kMarkFromEnd, 1};
  // Only the town's parentheses join rows.
  Parentheses found;
  if (!scanPairs(area.texts[0], nullptr) || !scanPairs(area.texts[1], nullptr) ||
      !scanPairs(area.texts[2], &found))
    return false;
  area.opens = found.opens;
  area.closes = found.closes;
  return true;
}

#else

bool readPlainAreaRow(std::string_view, AreaRow&) {
  return false;
}

#endif

}  // namespace telvorin
