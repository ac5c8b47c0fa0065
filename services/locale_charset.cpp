/*
 * Sorts codeset names into the few character sets the program tells apart, and converts Japanese
 * text with iconv. Both conversions share convertText and meet in EUC-JP-MS, so the result of
 * eucJpOfCp932 can be passed to utf8OfEucJp.
 */
#include "services/locale_charset.h"

#include <iconv.h>

#include <cctype>

#include "services/system.h"

namespace telvorin {

namespace {

// Converts whole, and passes over the bytes the converter stops at.
std::string convertText(const char* to, const char* from, std::string_view text) {
  const iconv_t converter = iconv_open(to, from);
  // Without a converter for the pair, the text comes back unchanged.
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // No character of either takes more than four bytes in the other.
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* made = out.data();
  size_t outLeft = out.size();
  // iconv moves the pointers and counts past what it converted and stops at the bad byte; that
  // byte becomes "?" and the loop resumes behind it.
  while (iconv(converter, &in, &inLeft, &made, &outLeft) == static_cast<size_t>(-1) && inLeft > 0 &&
         outLeft > 0) {
    *made++ = '?';
    --outLeft;
    ++in;
    --inLeft;
  }
  iconv_close(converter);
  // Cuts off the unused room: "a\xFFb" gets 12 bytes, leaves 9 and keeps "a?b".
  out.resize(out.size() - outLeft);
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
  if (name == "UTF8") return LocaleCharset::utf8;
  if (startsWith("EUCJP") || startsWith("EUCJIS")) return LocaleCharset::eucJp;
  if (startsWith("SHIFTJIS") || startsWith("SJIS") || name == "CP932" || name == "WINDOWS31J" ||
      name == "MSKANJI" || name == "IBM932" || name == "MS932")
    return LocaleCharset::shiftJis;
  return LocaleCharset::other;
}

LocaleCharset localeCharset() {
  static const LocaleCharset charset = charsetOfCodeset(systemLocaleCodeset());
  return charset;
}

std::string eucJpOfCp932(std::string_view text) {
  return convertText("EUC-JP-MS", "CP932", text);
}

std::string utf8OfEucJp(std::string_view text) {
  return convertText("UTF-8", "EUC-JP-MS", text);
}

}  // namespace telvorin
