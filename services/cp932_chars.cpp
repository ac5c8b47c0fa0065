#include "services/cp932_chars.h"

#include <algorithm>
#include <iterator>

namespace telvorin {

namespace {

// The characters go through iconv as UTF-8, which glibc converts without
// a module of its own to load.
constexpr char kCharacters[] = "UTF-8";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// The lead bytes of the rows that hold characters found in other rows too,
// and of the rows of the codes that CP932 gives those characters.
constexpr uint8_t kRepeatingRows[] = {0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC};
constexpr uint8_t kRepeatedRows[] = {0x81, 0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC};

// Converts in whole; false when iconv stops before the end of in.
bool convert(iconv_t handle, const char* in, size_t inSize, char* out, size_t& outSize) {
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in);
  size_t outLeft = outSize;
  const size_t result = iconv(handle, &from, &inSize, &out, &outLeft);
  outSize -= outLeft;
  return result != static_cast<size_t>(-1) && inSize == 0;
}

void appendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | character >> 6);
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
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

void readRepeatedRows(Cp932Converter& converter) {
  for (const uint8_t lead : kRepeatingRows) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char code[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const char32_t character = characterOfCp932(converter, {code, 2});
      if (character != kNoCharacter)
        converter.repeatedRows.emplace_back(character, static_cast<uint16_t>(lead << 8 | trail));
    }
  }
}

// The length of the UTF-8 sequence led by byte, 0 when it leads none.
size_t utf8SequenceLength(uint8_t byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<Cp932Converter> openCp932Converter() {
  const iconv_t to = iconv_open("CP932", kCharacters);
  if (to == kNoConverter) return std::nullopt;
  const iconv_t from = iconv_open(kCharacters, "CP932");
  if (from == kNoConverter) {
    iconv_close(to);
    return std::nullopt;
  }
  return Cp932Converter{to, from, {}};
}

std::string cp932CodeOf(Cp932Converter& converter, char32_t character) {
  if (character == kNoCharacter) return {};
  std::string in;
  appendUtf8(in, character);
  char out[8];
  size_t outSize = sizeof out;
  if (!convert(converter.toCp932, in.data(), in.size(), out, outSize)) return {};
  return {out, outSize};
}

char32_t characterOfCp932(Cp932Converter& converter, std::string_view code) {
  char out[8];
  size_t outSize = sizeof out;
  if (!convert(converter.fromCp932, code.data(), code.size(), out, outSize)) return kNoCharacter;
  const std::u32string characters = charactersOfUtf8({out, outSize});
  return characters.size() == 1 ? characters.front() : kNoCharacter;
}

std::vector<std::string> cp932CodesOf(Cp932Converter& converter, char32_t character) {
  std::vector<std::string> codes;
  const std::string own = cp932CodeOf(converter, character);
  if (own.empty()) return codes;
  codes.push_back(own);
  const auto lead = static_cast<uint8_t>(own.front());
  if (own.size() == 1 || std::find(std::begin(kRepeatedRows), std::end(kRepeatedRows), lead) ==
                             std::end(kRepeatedRows))
    return codes;
  if (converter.repeatedRows.empty()) readRepeatedRows(converter);
  for (const auto& [repeated, word] : converter.repeatedRows) {
    const std::string code{static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
    if (repeated == character && code != own) codes.push_back(code);
  }
  return codes;
}

// In one pass where the bytes are all characters; a code that is none is
// replaced, and the conversion goes on after it.
std::string utf8OfCp932(Cp932Converter& converter, std::string_view text) {
  // A code of one or two bytes is at most three of UTF-8.
  std::string out(text.size() * 3, '\0');
  size_t made = 0;
  size_t at = 0;
  while (at < text.size()) {
    iconv(converter.fromCp932, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data() + at);
    size_t inLeft = text.size() - at;
    char* to = out.data() + made;
    size_t outLeft = out.size() - made;
    iconv(converter.fromCp932, &in, &inLeft, &to, &outLeft);
    made = out.size() - outLeft;
    at = text.size() - inLeft;
    if (at == text.size()) break;
    out.replace(made, kReplacement.size(), kReplacement);
    made += kReplacement.size();
    at += cp932CodeLength(text, at);
  }
  out.resize(made);
  return out;
}

std::u32string charactersOfUtf8(std::string_view text) {
  std::u32string characters;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = utf8SequenceLength(lead);
    char32_t character = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length != 0 && at + length <= text.size();
    for (size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<uint8_t>(text[at + i]);
      valid = (next & 0xC0) == 0x80;
      character = character << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    valid = valid && !(length == 3 && character < 0x800) && !(length == 4 && character < 0x10000) &&
            !(character >= 0xD800 && character <= 0xDFFF) && character <= 0x10FFFF;
    characters.push_back(valid ? character : kNoCharacter);
    at += valid ? length : 1;
  }
  return characters;
}

}  // namespace telvorin
