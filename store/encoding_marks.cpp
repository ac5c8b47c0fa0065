#include "store/encoding_marks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "services/shift_jis.h"

namespace telvorin {

namespace {

// The code field NNN-NNNN in UTF-16: wherever the line is cut, its NULs
// alternate there.
constexpr size_t kUtf16FieldBytes = 16;

uint8_t byteAt(std::string_view text, size_t at) {
  return static_cast<uint8_t>(text[at]);
}

// Whether the first bytes are NUL exactly at the positions of this parity.
bool alternatesNul(std::string_view line, size_t nulParity) {
  const size_t checked = std::min(line.size(), kUtf16FieldBytes);
  for (size_t at = 0; at < checked; ++at) {
    if ((line[at] == '\0') != (at % 2 == nulParity)) return false;
  }
  return true;
}

// Where the first byte of 0x80 or above is, eight at a time; in Japanese
// texts mostly the first.
size_t findHighByte(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  if (!text.empty() && byteAt(text, 0) >= 0x80) return 0;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if ((word & kHighBits) != 0) return at + std::countr_zero(word & kHighBits) / 8;
  }
  while (at < text.size() && byteAt(text, at) < 0x80) ++at;
  return at;
}

bool isEucRowByte(uint8_t c) {
  return c >= 0xA1 && c <= 0xFE;
}

// One pass from the first high byte, which ends at the first byte EUC-JP
// cannot have there: in Shift-JIS, mostly the first lead byte.
bool isEucJpText(std::string_view text, size_t from) {
  constexpr uint8_t kSingleShift2 = 0x8E;  // before a half-width katakana
  constexpr uint8_t kSingleShift3 = 0x8F;  // before a pair of JIS X 0212
  bool upperRows = false;
  for (size_t at = from; at < text.size();) {
    const uint8_t c = byteAt(text, at++);
    if (c < 0x80) continue;
    if (c != kSingleShift2 && c != kSingleShift3 && !isEucRowByte(c)) return false;
    const size_t following = c == kSingleShift3 ? 2 : 1;
    if (text.size() - at < following) return false;
    for (const size_t end = at + following; at < end; ++at) {
      const uint8_t next = byteAt(text, at);
      if (c == kSingleShift2 ? next < 0xA1 || next > 0xDF : !isEucRowByte(next)) return false;
      upperRows |= next >= 0xE0;
    }
    upperRows |= c >= 0xE0;
  }
  return upperRows;
}

// What stands beside a run of 0xBF.
enum class Neighbour { edge, pair, single };

bool isMarkRun(size_t run, Neighbour before, Neighbour after) {
  return run >= 3 || (run > 0 && before != Neighbour::single && after != Neighbour::single);
}

// The characters from the first high byte: only ASCII is before it.
bool holdsLatin1Mark(std::string_view text, size_t from) {
  Neighbour before = from == 0 ? Neighbour::edge : Neighbour::single;
  size_t run = 0;
  for (size_t at = from; at < text.size();) {
    const size_t length = shiftJisCodeLength(text, at);
    const bool mark = length == 1 && byteAt(text, at) == kLatin1MarkByte;
    at += length;
    if (mark) {
      ++run;
      continue;
    }
    const Neighbour next = length == 2 ? Neighbour::pair : Neighbour::single;
    if (isMarkRun(run, before, next)) return true;
    run = 0;
    before = next;
  }
  return isMarkRun(run, before, Neighbour::edge);
}

}  // namespace

LineFault findNulOrUtf16(std::string_view line, bool firstLine) {
  if (firstLine && (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"))) {
    return LineFault::utf16;
  }
  if (line.find('\0') == std::string_view::npos) return LineFault::none;
  if (alternatesNul(line, 1)) return LineFault::utf16Le;
  if (alternatesNul(line, 0)) return LineFault::utf16;
  return LineFault::nulByte;
}

LineFault findShiftJisMark(std::string_view text) {
  return findShiftJisMark(text, findHighByte(text), true);
}

LineFault findShiftJisMark(std::string_view text, size_t highFrom, bool mayHoldMark) {
  highFrom = std::min(highFrom, text.size());
  const size_t from = highFrom + findHighByte(text.substr(highFrom));
  if (from == text.size()) return LineFault::none;
  if (isEucJpText(text, from)) return LineFault::eucJp;
  if (mayHoldMark &&
      std::memchr(text.data() + from, kLatin1MarkByte, text.size() - from) != nullptr &&
      holdsLatin1Mark(text, from)) {
    return LineFault::latin1Mark;
  }
  return LineFault::none;
}

}  // namespace telvorin
