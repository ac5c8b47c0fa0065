#include "services/utf8_text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace telvorin {
namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid sequence at the start of text, 0 when there is
// none.
size_t sequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  return length;
}

// The code point of the valid sequence of the given length at the start.
char32_t decodeSequence(std::string_view text, size_t length) {
  constexpr unsigned char kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<unsigned char>(text[0]) & kLeadMasks[length];
  for (size_t i = 1; i < length; ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return point;
}

enum class LineKind { plain, utf8, invalid };

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF),
// and whether it holds a sequence of three or more bytes: Japanese in UTF-8
// is three bytes a character, while a two-byte sequence is also a pair of
// half-width kana in Shift-JIS. One pass, up to the first byte that is not
// UTF-8: the update runs it on every line of every file.
LineKind kindOf(std::string_view line) {
  bool longSequence = false;
  size_t at = 0;
  // Code fields are ASCII: eight bytes at a time up to the text.
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (uint64_t word; at + sizeof word <= line.size(); at += sizeof word) {
    std::memcpy(&word, line.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t length = sequenceLength(line.substr(at));
    if (length == 0) return LineKind::invalid;
    longSequence = longSequence || length >= 3;
    at += length;
  }
  return longSequence ? LineKind::utf8 : LineKind::plain;
}

}  // namespace

void tallyLine(EncodingTally& tally, std::string_view line) {
  ++tally.linesSeen;
  if (tally.linesSeen == 1 && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
    tally.firstUtf8Line = 1;
  }
  const LineKind kind = kindOf(line);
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

std::optional<Utf8Converter> openUtf8Converter() {
  const iconv_t handle = iconv_open("CP932", "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  return Utf8Converter{handle};
}

void closeUtf8Converter(Utf8Converter converter) {
  iconv_close(converter.handle);
}

UnconvertibleCharacter convertUtf8Line(Utf8Converter converter, std::string_view line,
                                       std::string& out) {
  // No character takes more bytes in Shift-JIS than in UTF-8.
  out.resize(line.size());
  iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(line.data());
  size_t inLeft = line.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(converter.handle, &in, &inLeft, &to, &outLeft);
  out.resize(out.size() - outLeft);
  if (result != static_cast<size_t>(-1)) return {};
  const size_t at = static_cast<size_t>(in - line.data());
  int32_t column = 1;
  for (size_t i = 0; i < at; ++i)
    column += isContinuation(static_cast<unsigned char>(line[i])) ? 0 : 1;
  const std::string_view rest = line.substr(at);
  return {.column = column, .character = decodeSequence(rest, sequenceLength(rest))};
}

}  // namespace telvorin
