#include "services/locale_charset.h"

#include <cctype>

#include "services/charset_converters.h"
#include "services/cp932_chars.h"
#include "services/shift_jis.h"
#include "services/system.h"
#include "services/utf8_decoder.h"
#include "services/utf8_form.h"

namespace telvorin {

namespace {

// No character of either set takes more than four bytes in the other, and
// \xNN is four bytes for one.
constexpr size_t kMostBytesPerByte = 4;

// Converts whole; at each code the converter stops at, shows its bytes as
// \xNN or, where the bytes come from the user, as '?' each.
std::string convertText(Conversion conversion, std::string_view text, bool bytesShown) {
  if (!hasConverter(conversion)) return std::string(text);
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const size_t made = out.size();
    out.resize(made + rest.size() * kMostBytesPerByte);
    const Converted converted =
        convertBytes(conversion, rest, out.data() + made, out.size() - made);
    out.resize(made + converted.written);
    at += converted.read;
    if (at == text.size()) break;
    const size_t stopped = bytesShown ? shiftJisPairLength(text, at) : 1;
    for (size_t i = 0; i < stopped; ++i) {
      if (bytesShown) {
        appendByteShown(out, static_cast<uint8_t>(text[at + i]));
      } else {
        out += '?';
      }
    }
    at += stopped;
  }
  return out;
}

// One character of a line: its bytes there and what they stand for.
struct LineCharacter {
  std::string_view bytes;
  char32_t character = kNoCharacter;
};

LineCharacter characterAt(std::string_view line, size_t at, bool utf8) {
  const std::string_view rest = line.substr(at);
  if (utf8) {
    const size_t length = validUtf8Length(rest);
    return {rest.substr(0, length), decodeUtf8(rest, length)};
  }
  const auto byte = static_cast<uint8_t>(line[at]);
  if (byte < 0x80) return {rest.substr(0, 1), byte};
  const std::string_view code = rest.substr(0, shiftJisPairLength(line, at));
  return {code, characterOfCp932(code)};
}

bool isPrintable(char32_t character) {
  return character >= ' ' && character != '\\' && character != 0x7F &&
         (character < 0x80 || character >= 0xA0) && character != kNoCharacter;
}

// The character in the locale's set; empty where it has no form there.
std::string formIn(LocaleCharset charset, const LineCharacter& shown, bool utf8) {
  if (charset == LocaleCharset::utf8) {
    std::string out;
    appendUtf8(out, shown.character);
    return out;
  }
  const std::string code = utf8 ? cp932CodeOf(shown.character) : std::string(shown.bytes);
  if (charset == LocaleCharset::shiftJis || code.empty()) return code;
  return eucJpOfCp932(code);
}

}  // namespace

LocaleCharset charsetOfCodeset(std::string_view codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-' && c != '_')
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const auto startsWith = [&](std::string_view part) { return name.starts_with(part); };
  if (startsWith("EUCJP") || startsWith("EUCJIS")) return LocaleCharset::eucJp;
  if (startsWith("SHIFTJIS") || startsWith("SJIS") || name == "CP932" || name == "WINDOWS31J" ||
      name == "MSKANJI" || name == "IBM932" || name == "MS932")
    return LocaleCharset::shiftJis;
  return LocaleCharset::utf8;
}

bool namesUtf8OrC(std::string_view locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX") return true;
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = locale.substr(dot + 1, locale.find('@') - dot - 1);
  // By the ASCII bytes themselves, as the C locale has them: the C
  // library's tables would be one more page to fault in at every lookup.
  std::string name;
  for (const char c : codeset) {
    if (c >= 'a' && c <= 'z') name += c;
    if (c >= 'A' && c <= 'Z') name += static_cast<char>(c - 'A' + 'a');
    if (c >= '0' && c <= '9') name += c;
  }
  return name == "utf8";
}

LocaleCharset localeCharset() {
  // Asking loads the locale's files, unless its name says it all; the
  // environment stands for the run.
  static const LocaleCharset charset = namesUtf8OrC(systemCharacterLocale())
                                           ? LocaleCharset::utf8
                                           : charsetOfCodeset(systemLocaleCodeset());
  return charset;
}

std::string eucJpOfCp932(std::string_view text) {
  return convertText(Conversion::cp932ToEucJp, text, true);
}

std::string utf8OfEucJp(std::string_view text) {
  return convertText(Conversion::eucJpToUtf8, text, false);
}

std::string lineShownIn(LocaleCharset charset, std::string_view line) {
  const bool utf8 = charactersOfUtf8(line).find(kNoCharacter) == std::u32string::npos;
  std::string out;
  size_t at = 0;
  for (size_t shown = 0; at < line.size() && shown < kCharactersShown; ++shown) {
    const LineCharacter character = characterAt(line, at, utf8);
    const std::string form =
        isPrintable(character.character) ? formIn(charset, character, utf8) : "";
    if (form.empty()) {
      for (const char byte : character.bytes) appendByteShown(out, static_cast<uint8_t>(byte));
    } else {
      out += form;
    }
    at += character.bytes.size();
  }
  if (at < line.size()) out += "...";
  return out;
}

}  // namespace telvorin
