// Whether a text file a user saved holds UTF-8 (as Linux editors write) or
// Shift-JIS, decided from its lines. The store only holds Shift-JIS, so a
// UTF-8 file is converted before it is packed, and a file with both cannot
// be read either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvorin {

enum class TextEncoding { shiftJis, utf8, mixed };

// What the lines of one file seen so far say; line numbers count from 1,
// 0 while there is no such line.
struct EncodingTally {
  int32_t linesSeen = 0;
  int32_t firstUtf8Line = 0;
  int32_t firstOtherLine = 0;
};

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Counts the next line of the file (its text, without the line end). A line
// counts as UTF-8 when it is valid UTF-8 with a sequence of three or more
// bytes, as other when it is not valid UTF-8; a line of ASCII, or of two-byte
// sequences only (also half-width kana in Shift-JIS), counts as neither. The
// byte order mark makes the first line a UTF-8 one: a file that has it and
// a line that is not valid UTF-8 is mixed.
void tallyLine(EncodingTally& tally, std::string_view line);
// The same for a line in which no byte before highFrom is 0x80 or above.
void tallyLine(EncodingTally& tally, std::string_view line, size_t highFrom);
TextEncoding decideEncoding(const EncodingTally& tally);
// Whether the lines so far decide the encoding, which a later line of the
// other kind could only make mixed; until then decideEncoding says Shift-JIS.
bool isEncodingDecided(const EncodingTally& tally);

// UTF-8 to Shift-JIS exactly as glibc's iconv converts to CP932, with no
// stand-in for a character that has no Shift-JIS form; whether the system
// has that converter.
bool hasUtf8Converter();

// The first character of a line that has no Shift-JIS form; column 0 when
// there is none.
struct UnconvertibleCharacter {
  int32_t column = 0;  // in characters, from 1
  char32_t character = 0;
};

// The line, valid UTF-8, as Shift-JIS into out; out is good only when no
// character is returned.
UnconvertibleCharacter convertUtf8Line(std::string_view line, std::string& out);

}  // namespace telvorin
