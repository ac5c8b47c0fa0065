// Whether a text file a user saved holds UTF-8 (as Linux editors write) or
// Shift-JIS, decided from its lines. The store only holds Shift-JIS, so a
// UTF-8 file is converted before it is packed, and a file with both cannot
// be read either way.
#pragma once

#include <cstdint>
#include <string_view>

namespace telvorin {

enum class TextEncoding { shiftJis, utf8, mixed };

// What the lines of one file seen so far say; line numbers count from 1,
// 0 while there is no such line.
struct EncodingTally {
  int32_t linesSeen = 0;
  bool byteOrderMark = false;
  int32_t firstUtf8Line = 0;
  int32_t firstOtherLine = 0;
};

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);
// Valid UTF-8 with a sequence of three or more bytes: Japanese in UTF-8 is
// three bytes a character, while a two-byte sequence is also a pair of
// half-width kana in Shift-JIS.
bool isUtf8Line(std::string_view line);

// Counts the next line of the file (its text, without the line end).
void tallyLine(EncodingTally& tally, std::string_view line);
TextEncoding decideEncoding(const EncodingTally& tally);

}  // namespace telvorin
