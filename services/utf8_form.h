// Shift-JIS texts in UTF-8, for an export that a UTF-8 editor opens, and
// for the lines the read-only options write in a UTF-8 locale. Each
// character is converted exactly as glibc's iconv converts CP932 to UTF-8,
// and only where glibc's CP932 converter, the one the update reads UTF-8
// files with, gives it back as the same bytes: 398 CP932 codes (the
// NEC-selected and IBM extension rows, NEC row 13) come back as another
// code, and some bytes are no CP932 at all. Each code's form is read from
// the tables of cp932_forms.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/utf8_decoder.h"

namespace telvorin {

// Whether the system has the converter the update reads a UTF-8 file with,
// without which what putInUtf8 writes would not come back.
bool canPutInUtf8();

// No CP932 code takes more UTF-8 bytes than this for each of its bytes.
inline constexpr size_t kMostUtf8BytesPerByte = 4;

enum class CharacterFault : uint8_t {
  none,
  notShiftJis,    // bytes that are no CP932 character
  changedByUtf8,  // a character that comes back from UTF-8 as another code
};

// What putInUtf8 wrote of a text, and its first character that cannot go
// into UTF-8, after which it writes nothing more.
struct TextInUtf8 {
  uint8_t* end = nullptr;  // after the last byte written
  bool nonAscii = false;   // a character of two UTF-8 bytes or more
  // A character of three bytes or more: the update reads a UTF-8 file by it.
  bool longSequence = false;
  CharacterFault fault = CharacterFault::none;
  int32_t faultColumn = 0;  // in characters, from 1
  uint16_t faultCode = 0;   // its bytes as stored, the lead byte high
  uint16_t backAs = 0;      // what UTF-8 gives back for it
};

// Writes the text in UTF-8 at out, which has room for
// kMostUtf8BytesPerByte bytes for each byte of the text.
TextInUtf8 putInUtf8(std::string_view text, uint8_t* out);

// putInUtf8 of a text made of codes of two bytes whose UTF-8 takes three
// bytes and that come back as themselves, as most texts of an export are: gives the end of what it
// wrote, or nullptr when the text holds another code, and then what it wrote counts for nothing.
uint8_t* putKnownPairs(std::string_view text, uint8_t* out);
// putKnownPairs of a text of up to kMostShortKnownPairBytes, as nearly
// every text of an export is, by one jump into a run of lookups with no
// loop; nullptr also for a longer text.
uint8_t* putShortKnownPairs(std::string_view text, uint8_t* out);
inline constexpr size_t kMostShortKnownPairBytes = 32;

// The text in UTF-8 to be read: each character as glibc converts it, also
// one that comes back from UTF-8 as another code, and each byte of a code
// that is no character as \xNN.
std::string showInUtf8(std::string_view text);
// One code (one byte, or two) in UTF-8; empty when it stands for no
// character. And its character; kNoCharacter when it stands for none.
std::string_view utf8OfCode(std::string_view code);
char32_t characterOfCp932(std::string_view code);

}  // namespace telvorin
