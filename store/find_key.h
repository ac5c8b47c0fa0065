// The keys of a find: a postal code or the start of one, else address text.
//
//   code   565-0871  5650871  〒５６５－０８７１  565  565-08
//          1 to 7 digits, a hyphen allowed after the third; full-width
//          digits and hyphens, U+2212 and ー count as theirs, and a
//          leading 〒 and blanks around are dropped
//   text   anything else, matched on characters: full-width and half-width
//          ASCII (digits, Latin letters, signs) alike, and ヶ as ケ
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/cp932_chars.h"

namespace telvorin {

struct FindKey {
  // A code key: its digits, the prefix's first; empty for a text key.
  std::string digits;
  // A text key: for each of its characters, every CP932 code that matches it.
  std::vector<std::vector<std::string>> characters;
  // The longest run of characters that have one code each, as bytes: what
  // a byte search looks for first; empty when no character has only one.
  std::string anchor;
  // A character that CP932 cannot hold: no entry can match.
  bool matchesNothing = false;
};

inline bool isCodeKey(const FindKey& key) {
  return !key.digits.empty();
}

// The character as the match sees it: full-width ASCII (U+FF01 to U+FF5E)
// as ASCII, ヶ as ケ. Half-width katakana keep their own.
char32_t foldCharacter(char32_t character);
// The digits of a code key, none when the characters are no code key.
std::optional<std::string> codeDigitsOf(std::u32string_view characters);
// The characters of an argument: in a UTF-8 locale UTF-8 where it is valid
// UTF-8, else (and in a Shift-JIS locale) CP932 bytes.
std::u32string argumentCharacters(std::string_view argument, bool utf8);
FindKey makeFindKey(std::u32string_view characters);
// A key of no characters, or of blanks only (also U+3000), which would
// match every entry.
bool isBlankKey(std::u32string_view characters);
// The key of an argument of ASCII bytes when it is a code, which needs no
// converter.
std::optional<FindKey> asciiCodeKey(std::string_view argument);

// The text holds the key's characters from one of its character starts on.
bool textHoldsKey(std::string_view text, const FindKey& key);

}  // namespace telvorin
