#include "services/locale_charset.h"

#include <cctype>

#include "services/charset_converters.h"
#include "services/shift_jis.h"
#include "services/system.h"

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

LocaleCharset localeCharset() {
  // Asking loads the locale's files; the environment stands for the run.
  static const LocaleCharset charset = charsetOfCodeset(systemLocaleCodeset());
  return charset;
}

std::string eucJpOfCp932(std::string_view text) {
  return convertText(Conversion::cp932ToEucJp, text, true);
}

std::string utf8OfEucJp(std::string_view text) {
  return convertText(Conversion::eucJpToUtf8, text, false);
}

}  // namespace telvorin
