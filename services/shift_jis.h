// The byte rules of Shift-JIS as CP932 has them, and how a byte that is no
// character is shown: the one place that knows which byte begins a
// character of two bytes and which may follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telvorin {

// 0x81-0x9F and 0xE0-0xFC: with bit 5 flipped they are 0xA1-0xDC, one
// compare for the loops that test every byte.
inline bool isShiftJisLeadByte(uint8_t byte) {
  return static_cast<uint8_t>((byte ^ 0x20) - 0xA1) < 0x3C;
}
// 0x40-0xFC but 0x7F: the bytes that may follow a lead byte.
inline constexpr uint8_t kFirstTrailByte = 0x40;
inline constexpr uint8_t kLastTrailByte = 0xFC;
inline constexpr uint8_t kNoTrailByte = 0x7F;  // the one between them
inline bool isShiftJisTrailByte(uint8_t byte) {
  return static_cast<uint8_t>(byte - kFirstTrailByte) <= kLastTrailByte - kFirstTrailByte &&
         byte != kNoTrailByte;
}
// 0xA1-0xDF: a character of one byte that is not ASCII.
inline bool isHalfWidthKana(uint8_t byte) {
  return static_cast<uint8_t>(byte - 0xA1) <= 0xDF - 0xA1;
}

// 0x20-0x7F and the half-width kana: the bytes that are a character alone
// and no control byte.
inline bool isShiftJisSingleByte(uint8_t byte) {
  return static_cast<uint8_t>(byte - 0x20) < 0x60 || isHalfWidthKana(byte);
}
#if defined(__SSE2__)
// Of sixteen bytes, a bit a byte from the lowest: at each even place a lead
// byte, at each odd place a trail byte. A run of set bits from an even
// place is that many bytes of characters of two bytes.
inline uint32_t shiftJisPairBits(__m128i bytes) {
  const auto byte = [](int value) { return _mm_set1_epi8(static_cast<char>(value)); };
  // The tests of isShiftJisLeadByte and isShiftJisTrailByte in signed
  // compares: with bit 5 flipped the leads are 0xA1-0xDC, and plus 0xA3 the
  // only bytes above 0x43; plus 0x40, the bytes that follow no lead but
  // 0x7F are the only ones above 0x3C.
  const __m128i leads =
      _mm_cmpgt_epi8(_mm_add_epi8(_mm_xor_si128(bytes, byte(0x20)), byte(0xA3)), byte(0x43));
  const __m128i nonTrails =
      _mm_or_si128(_mm_cmpgt_epi8(_mm_add_epi8(bytes, byte(0x40)), byte(0x3C)),
                   _mm_cmpeq_epi8(bytes, byte(kNoTrailByte)));
  return (static_cast<uint32_t>(_mm_movemask_epi8(leads)) & 0x5555) |
         (~static_cast<uint32_t>(_mm_movemask_epi8(nonTrails)) & 0xAAAA);
}

// Whether the eight bytes at are four characters of two bytes.
inline bool areShiftJisPairs(const char* at) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  return (shiftJisPairBits(bytes) & 0xFF) == 0xFF;
}
#endif

// The bytes from the start of a text of an even size that are
// characters of two bytes, eight at a time: the last eight may overlap
// those before them, which stay pairs.
inline size_t shiftJisPairsSpan(std::string_view text) {
  size_t at = 0;
#if defined(__SSE2__)
  if (text.size() % 2 != 0 || text.size() < 8) return 0;
  for (; at + 8 <= text.size(); at += 8) {
    if (!areShiftJisPairs(text.data() + at)) return at;
  }
  if (at < text.size() && areShiftJisPairs(text.data() + text.size() - 8)) at = text.size();
#endif
  return at;
}

// The bytes from the text's start that are whole characters, none a
// control byte: all of them, or up to the first code that is not one.
// Japan Post's texts are mostly characters of two bytes, taken first.
inline size_t shiftJisCharactersSpan(std::string_view text) {
  const auto* const bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t at = shiftJisPairsSpan(text);
  while (at < text.size()) {
    if (isShiftJisLeadByte(bytes[at])) {
      if (at + 1 == text.size() || !isShiftJisTrailByte(bytes[at + 1])) break;
      at += 2;
    } else if (isShiftJisSingleByte(bytes[at])) {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// The bytes of the code that begins at text[at]: a lead byte and whatever
// follows it, or one byte; a lead byte that ends the text is a code alone.
inline size_t shiftJisCodeLength(std::string_view text, size_t at) {
  return isShiftJisLeadByte(static_cast<uint8_t>(text[at])) && at + 1 < text.size() ? 2 : 1;
}
// The bytes of the character that begins at text[at] by its form: a lead
// byte and a trail byte, or one byte.
inline size_t shiftJisPairLength(std::string_view text, size_t at) {
  return at + 1 < text.size() && isShiftJisLeadByte(static_cast<uint8_t>(text[at])) &&
                 isShiftJisTrailByte(static_cast<uint8_t>(text[at + 1]))
             ? 2
             : 1;
}

// A byte that is no character, where a text is shown: \xNN, the digits in
// upper case, put at out; after it.
inline constexpr size_t kByteShownSize = 4;
inline char* putByteShown(char* out, uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = kDigits[byte >> 4];
  out[3] = kDigits[byte & 0x0F];
  return out + kByteShownSize;
}
inline void appendByteShown(std::string& out, uint8_t byte) {
  char shown[kByteShownSize];
  out.append(shown, putByteShown(shown, byte));
}
// Bytes that are not all text, as printable ASCII with any other byte (and
// the backslash) as \xNN.
inline void appendBytesShown(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    if (c >= ' ' && c <= '~' && c != '\\') {
      out += c;
    } else {
      appendByteShown(out, static_cast<uint8_t>(c));
    }
  }
}

}  // namespace telvorin
