// The character set of the locale the user runs in (LC_ALL, LC_CTYPE, LANG,
// as the C library reads them): the screen is drawn in it, and the lines of
// the read-only options are written in it. Today's terminals show UTF-8
// whatever their locale says: the C and POSIX locales, one the C library
// cannot load and every set but the two Japanese ones are taken as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvorin {

enum class LocaleCharset : uint8_t { utf8, eucJp, shiftJis };

// By the codeset's name as glibc and other systems give it, compared
// without case, '-' and '_': SHIFT_JIS, SJIS, CP932, WINDOWS-31J; EUC-JP,
// eucJP, EUC-JP-MS; anything else, C and POSIX (ANSI_X3.4-1968) too, is
// UTF-8.
LocaleCharset charsetOfCodeset(std::string_view codeset);
// The process's locale, asked once.
LocaleCharset localeCharset();
// Whether a locale's name says its characters are UTF-8, or the C locale's,
// which the program takes for UTF-8 too; glibc writes a codeset in any case
// and with or without its dashes.
bool namesUtf8OrC(std::string_view locale);

// Shift-JIS text as EUC-JP, as glibc's EUC-JP-MS converts it (it has a
// code for every CP932 character), each byte of a code that is no character
// shown as \xNN; and EUC-JP as UTF-8, each byte it cannot convert as a "?".
std::string eucJpOfCp932(std::string_view text);
std::string utf8OfEucJp(std::string_view text);

// A line of a user's text file, to be read in a message: read as UTF-8
// where it is valid UTF-8, else as Shift-JIS; each printable character in
// the given set, each byte of the rest (control characters, the backslash,
// a code that is no character, a character the set has no form for) as
// \xNN; cut short after kCharactersShown characters, with "...".
inline constexpr size_t kCharactersShown = 24;
std::string lineShownIn(LocaleCharset charset, std::string_view line);

}  // namespace telvorin
