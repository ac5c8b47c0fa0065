// Shift-JIS texts in UTF-8, for an export that a UTF-8 editor opens. Each
// character is converted exactly as glibc's iconv converts CP932 to UTF-8,
// and only where glibc's CP932 converter, the one the update reads UTF-8
// files with, gives it back as the same bytes: 398 CP932 codes (the
// NEC-selected and IBM extension rows, NEC row 13) come back as another
// code, and some bytes are no CP932 at all.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace telvorin {

// What one code of CP932 (a single byte, or a lead byte and the next)
// gives; learnt from the converters the first time it is met.
struct CodeForm {
  uint8_t state = 0;  // CodeState
  uint8_t size = 0;   // of the code: 1 or 2 bytes
  uint8_t length = 0;
  // The UTF-8 bytes; for a code that comes back as another, that code.
  uint8_t bytes[4] = {};
};

struct Utf8Form {
  iconv_t toUtf8;
  iconv_t fromUtf8;
  // The code that each two bytes begin with, the first byte high; then the
  // single bytes, for the last byte of a text.
  std::vector<CodeForm> codes;
};

// None when the system lacks either converter.
std::optional<Utf8Form> openUtf8Form();
void closeUtf8Form(Utf8Form& form);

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
TextInUtf8 putInUtf8(Utf8Form& form, std::string_view text, uint8_t* out);

}  // namespace telvorin
