// The marks that a user's tool left when it saved a text file in another
// encoding than Shift-JIS or UTF-8, which the update would otherwise pack as
// garbage: UTF-16 (a byte order mark, or a NUL at every other byte), a NUL
// byte, EUC-JP, and the 0xBF that vim, reading the file as latin1, writes for
// each character it cannot save. Each is judged on one line.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/text_line.h"

namespace telvorin {

// The byte vim writes, in latin1, for a character it cannot save.
inline constexpr uint8_t kLatin1MarkByte = 0xBF;

// UTF-16 or a NUL byte in a line as read from the file, before its encoding
// is decided: utf16, utf16Le, nulByte or none. The first line is also UTF-16
// when it begins with a byte order mark (FF FE or FE FF); any other line is
// judged only by its NUL bytes.
LineFault findNulOrUtf16(std::string_view line, bool firstLine);
// EUC-JP or vim's mark in the text of a line read as Shift-JIS: eucJp,
// latin1Mark or none. A text of ASCII only costs one pass over its words.
//
// EUC-JP: every byte of 0x80 to 0x9F in its own use (0x8E before 0xA1 to
// 0xDF, 0x8F before two bytes of 0xA1 to 0xFE), every other high byte paired
// in 0xA1 to 0xFE, and at least one byte of 0xE0 to 0xFE. Japanese in
// Shift-JIS nearly always holds a lead byte of 0x81 to 0x9F, and half-width
// katakana, which pair up like EUC-JP, are all below 0xE0.
//
// vim's mark: a run of 0xBF standing alone (a half-width katakana, not the
// second byte of a pair) three or more long, or with a two-byte character or
// the text's start or end on both sides; a half-width word such as a
// building's name holds its katakana beside other half-width ones.
LineFault findShiftJisMark(std::string_view text);
// The same where what the text's bytes are is partly known: no byte before
// highFrom is 0x80 or above, and without mayHoldMark no 0xBF stands alone.
LineFault findShiftJisMark(std::string_view text, size_t highFrom, bool mayHoldMark);
// Whether a text whose first high byte is this one may be EUC-JP: in
// Shift-JIS it is mostly a lead byte of 0x81 to 0x9F, which EUC-JP has only
// as its two shifts.
inline bool mayBeginEucJp(uint8_t firstHigh) {
  return firstHigh >= 0xA1 || firstHigh == 0x8E || firstHigh == 0x8F;
}

}  // namespace telvorin
