/*
 * Finds out whether two differing lines hold the same characters in other bytes, and words the
 * remark for that. Both lines are walked in step, code by code; equal codes are passed over, and a
 * differing pair must convert to one character. The first pair that does not ends the walk with an
 * empty result, so a remark is made for a whole line or not at all. The functions keep no state,
 * and an empty string means that there is nothing to say.
 */
#include "driver/look_alike_lines.h"

#include <cstdint>

#include "services/shift_jis.h"
#include "services/utf8_form.h"

namespace telvorin {

namespace {

// Appends to out and puts a blank only between bytes: 87 9A comes out as "87 9A".
void appendHexBytes(std::string& out, std::string_view code) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < code.size(); ++i) {
    // A plain char may be signed, and a byte from 0x80 up would then give a negative index below;
    // as uint8_t, 0x9A gives the digits 9 and A.
    const auto byte = static_cast<uint8_t>(code[i]);
    if (i > 0) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
}

// Two codes that are no character both convert to kNoCharacter, so that value is ruled out first;
// otherwise 85 40 and 85 41 would pass for the same character.
bool isSameCharacter(std::string_view one, std::string_view other) {
  const char32_t character = characterOfCp932(one);
  return character != kNoCharacter && character == characterOfCp932(other);
}

}  // namespace

// The size test also keeps the walk simple: one offset serves both lines, and a substr of added
// cannot start past its end.
std::string otherBytesOf(std::string_view removed, std::string_view added) {
  // CP932 gives a character that two codes share two bytes in each.
  if (removed.size() != added.size() || removed == added) return {};
  std::string pairs;
  for (size_t at = 0; at < removed.size();) {
    // The step is the length of a whole code, not one byte, so that a second byte is not taken for
    // a character of its own.
    const size_t length = shiftJisCodeLength(removed, at);
    const std::string_view code = removed.substr(at, length);
    const std::string_view other = added.substr(at, length);
    at += length;
    if (code == other) continue;
    // The offset has already moved on, so at - length is where this code began. A one-byte code
    // facing the first byte of a two-byte code ends the walk here, before the two lines fall out
    // of step.
    if (length != shiftJisCodeLength(added, at - length) || !isSameCharacter(code, other))
      return {};
    std::string pair;
    appendHexBytes(pair, code);
    pair += " -> ";
    appendHexBytes(pair, other);
    // A pair already listed is named once: for 87 9A, EE E0, 87 9A against 81 E6, FB FC, 81 E6 the
    // third pair is skipped.
    if (pairs.find(pair) != std::string::npos) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += pair;
  }
  return pairs;
}

// The two leading blanks and the line feed are added only when there are pairs, so a caller can
// append the result without a test.
std::string lookAlikeLine(std::string_view removed, std::string_view added) {
  const std::string pairs = otherBytesOf(removed, added);
  return pairs.empty() ? std::string() : "  same characters, other bytes: " + pairs + "\n";
}

}  // namespace telvorin
