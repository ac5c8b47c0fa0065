/*
 * Turns UTF-8 text into code points through the header's strict validation, and appends one code
 * point as the shortest sequence that holds it.
 */
#include "services/utf8_decoder.h"

namespace telvorin {

std::u32string charactersOfUtf8(std::string_view text) {
  std::u32string characters;
  for (size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    // The loop condition keeps rest non-empty, as validUtf8Length reads its first byte unasked.
    const size_t length = validUtf8Length(rest);
    characters.push_back(length == 0 ? kNoCharacter : decodeUtf8(rest, length));
    // Skipping one byte finds the next sequence soonest: E5 8C 41 gives kNoCharacter twice, then
    // 'A'.
    at += length == 0 ? 1 : length;
  }
  return characters;
}

void appendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | character >> 6);
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    // U+5317 splits into 5, 0x0C and 0x17, giving E5 8C 97.
    out += static_cast<char>(0xE0 | character >> 12);
    out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | character >> 18);
    out += static_cast<char>(0x80 | (character >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace telvorin
