// UTF-8, strictly: no overlong forms, no surrogates, nothing past
// U+10FFFF. The one decoder of the program, and its encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvorin {

// Stands for a code or a sequence that is no character.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

inline bool isUtf8Continuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the sequence a byte begins, by the byte alone; 0 for a byte
// that begins none.
inline size_t utf8LengthOfLead(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The length of the valid sequence at the start of text, 0 when there is
// none. Inline: the update runs it on every line of every file.
inline size_t validUtf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  const size_t length = utf8LengthOfLead(lead);
  if (length <= 1) return length;
  if (text.size() < length) return 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
  if (lead == 0xED) high = 0x9F;  // surrogates
  if (lead == 0xF0) low = 0x90;   // overlong below U+10000
  if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!isUtf8Continuation(byte(i))) return 0;
  }
  return length;
}

// The character of the valid sequence of the given length at the start.
inline char32_t decodeUtf8(std::string_view text, size_t length) {
  constexpr uint8_t kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<uint8_t>(text[0]) & kLeadMasks[length];
  for (size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
  return point;
}

// The characters of UTF-8 text; a byte that begins no valid sequence is
// kNoCharacter.
std::u32string charactersOfUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t character);

}  // namespace telvorin
