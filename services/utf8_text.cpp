#include "services/utf8_text.h"

#include <cstdint>
#include <cstring>

#include "services/charset_converters.h"
#include "services/utf8_decoder.h"

namespace telvorin {
namespace {

enum class LineKind { plain, utf8, invalid };

// Where the first byte of 0x80 or above is, eight at a time: code fields
// are ASCII.
size_t findHighByte(std::string_view line) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  size_t at = 0;
  for (uint64_t word; at + sizeof word <= line.size(); at += sizeof word) {
    std::memcpy(&word, line.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  return at;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF),
// and whether it holds a sequence of three or more bytes: Japanese in UTF-8
// is three bytes a character, while a two-byte sequence is also a pair of
// half-width kana in Shift-JIS. One pass from the first high byte, up to
// the first byte that is not UTF-8: in a Shift-JIS line mostly that one.
LineKind kindOf(std::string_view line, size_t at) {
  bool longSequence = false;
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t length = validUtf8Length(line.substr(at));
    if (length == 0) return LineKind::invalid;
    longSequence = longSequence || length >= 3;
    at += length;
  }
  return longSequence ? LineKind::utf8 : LineKind::plain;
}

}  // namespace

void tallyLine(EncodingTally& tally, std::string_view line) {
  tallyLine(tally, line, findHighByte(line));
}

void tallyLine(EncodingTally& tally, std::string_view line, size_t highFrom) {
  ++tally.linesSeen;
  if (tally.linesSeen == 1 && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
    highFrom = 0;
    tally.firstUtf8Line = 1;
  }
  const LineKind kind = kindOf(line, highFrom);
  if (kind == LineKind::utf8) {
    if (tally.firstUtf8Line == 0) tally.firstUtf8Line = tally.linesSeen;
  } else if (kind == LineKind::invalid) {
    if (tally.firstOtherLine == 0) tally.firstOtherLine = tally.linesSeen;
  }
}

TextEncoding decideEncoding(const EncodingTally& tally) {
  if (tally.firstUtf8Line == 0) return TextEncoding::shiftJis;
  return tally.firstOtherLine == 0 ? TextEncoding::utf8 : TextEncoding::mixed;
}

bool isEncodingDecided(const EncodingTally& tally) {
  return tally.firstUtf8Line != 0 || tally.firstOtherLine != 0;
}

bool hasUtf8Converter() {
  return hasConverter(Conversion::utf8ToCp932);
}

UnconvertibleCharacter convertUtf8Line(std::string_view line, std::string& out) {
  // No character takes more bytes in Shift-JIS than in UTF-8.
  out.resize(line.size());
  const Converted converted = convertBytes(Conversion::utf8ToCp932, line, out.data(), out.size());
  out.resize(converted.written);
  if (converted.whole) return {};
  int32_t column = 1;
  for (size_t i = 0; i < converted.read; ++i)
    column += isUtf8Continuation(static_cast<uint8_t>(line[i])) ? 0 : 1;
  const std::string_view rest = line.substr(converted.read);
  return {.column = column, .character = decodeUtf8(rest, validUtf8Length(rest))};
}

}  // namespace telvorin
