/*
 * Turns a search argument into a FindKey and tests stored text against it. argumentCharacters
 * decodes the argument; makeFindKey then tries the characters as a postal code through
 * codeDigitsOf, and only when that gives none lists for each character the CP932 codes that may
 * stand for it. textHoldsKey can therefore compare bytes with the stored text without decoding it.
 * asciiCodeKey is a short way to the same digits for plain ASCII arguments.
 */
#include "store/find_key.h"

#include "services/shift_jis.h"
#include "services/utf8_decoder.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

constexpr char32_t kFullWidthFirst = 0xFF01;
constexpr char32_t kFullWidthLast = 0xFF5E;
constexpr char32_t kFullWidthOffset = 0xFEE0;
constexpr char32_t kSmallKe = 0x30F6;  // ヶ
constexpr char32_t kKe = 0x30B1;       // ケ
constexpr char32_t kPostalMark = 0x3012;
constexpr size_t kCodeDigits = 7;

bool isBlank(char32_t character) {
  return character == ' ' || character == '\t' || character == 0x3000;
}

// ー and U+2212 are typed for the hyphen of a code as often as "-" is.
bool isHyphen(char32_t folded) {
  return folded == '-' || folded == 0x2010 || folded == 0x2212 || folded == 0x30FC;
}

std::u32string_view trimmed(std::u32string_view characters) {
  while (!characters.empty() && isBlank(characters.front())) characters.remove_prefix(1);
  while (!characters.empty() && isBlank(characters.back())) characters.remove_suffix(1);
  return characters;
}

// The characters that fold to the same one.
std::u32string foldedTogether(char32_t folded) {
  std::u32string same(1, folded);
  // The blank is left out because 0x20 + 0xFEE0 is U+FF00, just below the full-width range. A
  // blank in a key therefore does not match U+3000.
  if (folded > ' ' && folded < 0x7F) same += folded + kFullWidthOffset;
  if (folded == kKe) same += kSmallKe;
  return same;
}

// The key's character as the store would hold it: a character that CP932
// keeps under another (U+301C under FF5E's code) is taken as that one. With
// its code where that is its own, so that it is converted once.
struct StoredCharacter {
  char32_t character = 0;
  std::string code;
};

// Goes to CP932 and back, and keeps the code only if it decodes to the character asked for. ASCII,
// or a character without a code, comes back unchanged with an empty code, which makes ownCodeOf
// look the code up itself.
StoredCharacter asStored(char32_t character) {
  if (character < 0x80) return {character, {}};
  std::string code = cp932CodeOf(character);
  if (code.empty()) return {character, {}};
  const char32_t stored = characterOfCp932(code);
  if (stored == kNoCharacter || stored == character) return {character, std::move(code)};
  return {stored, {}};
}

std::string ownCodeOf(char32_t character, const StoredCharacter& stored) {
  return character == stored.character && !stored.code.empty() ? stored.code
                                                               : cp932CodeOf(character);
}

// Joins neighbouring characters of exactly one code into a run. A character with several codes, or
// with none, ends it, since the bytes there are not fixed. Of runs of equal length the first
// stays, as only a longer one replaces it.
void chooseAnchor(FindKey& key) {
  std::string run;
  for (const std::vector<std::string>& codes : key.characters) {
    if (codes.size() == 1) {
      run += codes.front();
      if (run.size() > key.anchor.size()) key.anchor = run;
    } else {
      run.clear();
    }
  }
}

bool codeMatchesAt(std::string_view text, size_t& at, const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    // A code cut off by the end of the text compares unequal, so no length check is needed here.
    // at itself must not lie beyond the end, or compare throws; keyMatchesAt sees to that.
    if (text.compare(at, code.size(), code) == 0) {
      at += code.size();
      return true;
    }
  }
  return false;
}

bool keyMatchesAt(std::string_view text, size_t at, const FindKey& key) {
  for (const std::vector<std::string>& codes : key.characters) {
    if (at >= text.size() || !codeMatchesAt(text, at, codes)) return false;
  }
  return true;
}

}  // namespace

char32_t foldCharacter(char32_t character) {
  if (character >= kFullWidthFirst && character <= kFullWidthLast)
    return character - kFullWidthOffset;
  return character == kSmallKe ? kKe : character;
}

// A hyphen passes only once and directly after the third digit: "565-0871" gives 5650871 and
// "565-" gives 565, while "56-5" gives none. A blank between digits, no digit at all or an eighth
// digit also gives none, and makeFindKey then treats the characters as text.
std::optional<std::string> codeDigitsOf(std::u32string_view characters) {
  characters = trimmed(characters);
  if (!characters.empty() && characters.front() == kPostalMark)
    characters = trimmed(characters.substr(1));
  std::string digits;
  bool hyphenSeen = false;
  for (const char32_t character : characters) {
    const char32_t folded = foldCharacter(character);
    if (folded >= '0' && folded <= '9') {
      digits += static_cast<char>(folded);
    } else if (isHyphen(folded) && digits.size() == kPrefixDigits && !hyphenSeen) {
      hyphenSeen = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty() || digits.size() > kCodeDigits) return std::nullopt;
  return digits;
}

std::u32string argumentCharacters(std::string_view argument, bool utf8) {
  if (utf8) {
    std::u32string characters = charactersOfUtf8(argument);
    // One undecodable character rejects the whole UTF-8 reading, so the bytes are read again from
    // the start as CP932 and the two readings never mix.
    if (characters.find(kNoCharacter) == std::u32string::npos) return characters;
  }
  std::u32string characters;
  for (size_t at = 0; at < argument.size();) {
    const size_t length = shiftJisCodeLength(argument, at);
    const auto byte = static_cast<uint8_t>(argument[at]);
    characters += byte < 0x80 ? byte : characterOfCp932(argument.substr(at, length));
    at += length;
  }
  return characters;
}

bool isBlankKey(std::u32string_view characters) {
  return trimmed(characters).empty();
}

FindKey makeFindKey(std::u32string_view characters) {
  FindKey key;
  if (const std::optional<std::string> digits = codeDigitsOf(characters)) {
    key.digits = *digits;
    return key;
  }
  // The characters are taken untrimmed, so blanks around a text key have to match too, unlike
  // those around a code.
  for (const char32_t character : characters) {
    std::vector<std::string> codes;
    const StoredCharacter stored = asStored(character);
    for (const char32_t same : foldedTogether(foldCharacter(stored.character))) {
      for (std::string& code : cp932CodesOf(same, ownCodeOf(same, stored)))
        codes.push_back(std::move(code));
    }
    // The empty list is still pushed, so that it ends the anchor's run at its place.
    key.matchesNothing = key.matchesNothing || codes.empty();
    key.characters.push_back(std::move(codes));
  }
  chooseAnchor(key);
  return key;
}

std::optional<FindKey> asciiCodeKey(std::string_view argument) {
  std::u32string characters;
  for (const char byte : argument) {
    if (static_cast<uint8_t>(byte) >= 0x80) return std::nullopt;
    characters += static_cast<char32_t>(byte);
  }
  const std::optional<std::string> digits = codeDigitsOf(characters);
  if (!digits) return std::nullopt;
  FindKey key;
  key.digits = *digits;
  return key;
}

bool textHoldsKey(std::string_view text, const FindKey& key) {
  if (key.matchesNothing) return false;
  // A code key has no characters either and would match any text here, so callers must tell it
  // apart by isCodeKey first.
  if (key.characters.empty()) return true;
  // Steps from character to character, not byte to byte: the second byte of a two-byte code can
  // equal an ASCII one, as in ソ (83 5C), and must not start a match.
  for (size_t at = 0; at < text.size(); at += shiftJisCodeLength(text, at)) {
    if (keyMatchesAt(text, at, key)) return true;
  }
  return false;
}

}  // namespace telvorin
