// The characters of CP932 (Shift-JIS as Windows has it), one code at a time,
// as glibc's iconv converts them: for matching texts on their characters
// rather than on their bytes, where the bytes of one character may show
// across two others ("京区" holds the two bytes of "梛").
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvorin {

// A lead byte begins a code of two bytes; any other byte is a code alone.
inline bool isCp932LeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
// The bytes of the code that begins at text[at]; a lead byte that ends the
// text is a code alone.
inline size_t cp932CodeLength(std::string_view text, size_t at) {
  return isCp932LeadByte(static_cast<uint8_t>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// Stands for a code or a sequence that is no character.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

struct Cp932Converter {
  iconv_t toCp932;
  iconv_t fromCp932;
  // The characters of the rows that repeat others' (the NEC and IBM
  // extensions), with their codes; read once, when first asked for.
  std::vector<std::pair<char32_t, uint16_t>> repeatedRows;
};

// None when the system has no CP932 converter. Kept open to the end of
// the process.
std::optional<Cp932Converter> openCp932Converter();

// The code that CP932 gives the character; empty when it has none.
std::string cp932CodeOf(Cp932Converter& converter, char32_t character);
// The character of one code; kNoCharacter when it stands for none.
char32_t characterOfCp932(Cp932Converter& converter, std::string_view code);
// Every code that stands for the character: its own, and those of the rows
// that repeat characters of others (髙 is both EEE0 and FBFC).
std::vector<std::string> cp932CodesOf(Cp932Converter& converter, char32_t character);
// The bytes as UTF-8; a code that stands for no character becomes U+FFFD.
std::string utf8OfCp932(Cp932Converter& converter, std::string_view text);

// The characters of UTF-8 text; a byte that begins no valid sequence is
// kNoCharacter.
std::u32string charactersOfUtf8(std::string_view text);

}  // namespace telvorin
