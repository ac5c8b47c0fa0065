#include "services/cp932_chars.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "services/charset_converters.h"
#include "services/shift_jis.h"

namespace telvorin {

namespace {

// The lead bytes of the rows that hold characters found in other rows too,
// and of the rows of the codes that CP932 gives those characters.
constexpr uint8_t kRepeatingRows[] = {0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC};
constexpr uint8_t kRepeatedRows[] = {0x81, 0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC};

struct RepeatedCode {
  char32_t character;
  uint16_t code;
};

// The characters of the repeating rows, with their codes; read once in the
// process, when first asked for. Plain data, as the table of codes is.
struct RepeatedRows {
  size_t count = 0;
  RepeatedCode codes[std::size(kRepeatingRows) * (kLastTrailByte - kFirstTrailByte + 1)] = {};
};
constinit RepeatedRows repeatedRows;

void readRepeatedRows() {
  for (const uint8_t lead : kRepeatingRows) {
    for (int trail = kFirstTrailByte; trail <= kLastTrailByte; ++trail) {
      const char code[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const char32_t character = characterOfCp932({code, 2});
      if (character != kNoCharacter)
        repeatedRows.codes[repeatedRows.count++] = {character,
                                                    static_cast<uint16_t>(lead << 8 | trail)};
    }
  }
}

}  // namespace

bool hasCp932Characters() {
  return hasConverter(Conversion::utf8ToCp932);
}

std::string cp932CodeOf(char32_t character) {
  if (character == kNoCharacter) return {};
  std::string in;
  appendUtf8(in, character);
  char out[8];
  const Converted code = convertBytes(Conversion::utf8ToCp932, in, out, sizeof out);
  if (!code.whole) return {};
  return {out, code.written};
}

std::vector<std::string> cp932CodesOf(char32_t character, std::string own) {
  std::vector<std::string> codes;
  if (own.empty()) return codes;
  codes.push_back(own);
  const auto lead = static_cast<uint8_t>(own.front());
  if (own.size() == 1 || std::find(std::begin(kRepeatedRows), std::end(kRepeatedRows), lead) ==
                             std::end(kRepeatedRows))
    return codes;
  if (repeatedRows.count == 0) readRepeatedRows();
  for (size_t i = 0; i < repeatedRows.count; ++i) {
    const auto [repeated, word] = repeatedRows.codes[i];
    const std::string code{static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
    if (repeated == character && code != own) codes.push_back(code);
  }
  return codes;
}

}  // namespace telvorin
