#include "services/utf8_text.h"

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

}  // namespace

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = sequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool isUtf8Line(std::string_view line) {
  bool longSequence = false;
  while (!line.empty()) {
    const size_t length = sequenceLength(line);
    if (length == 0) return false;
    longSequence = longSequence || length >= 3;
    line.remove_prefix(length);
  }
  return longSequence;
}

void tallyLine(EncodingTally& tally, std::string_view line) {
  ++tally.linesSeen;
  if (tally.linesSeen == 1 && line.starts_with(kByteOrderMark)) {
    tally.byteOrderMark = true;
    line.remove_prefix(kByteOrderMark.size());
  }
  if (isUtf8Line(line)) {
    if (tally.firstUtf8Line == 0) tally.firstUtf8Line = tally.linesSeen;
  } else if (!isValidUtf8(line)) {
    if (tally.firstOtherLine == 0) tally.firstOtherLine = tally.linesSeen;
  }
}

TextEncoding decideEncoding(const EncodingTally& tally) {
  if (tally.byteOrderMark) return TextEncoding::utf8;
  if (tally.firstUtf8Line == 0) return TextEncoding::shiftJis;
  return tally.firstOtherLine == 0 ? TextEncoding::utf8 : TextEncoding::mixed;
}

}  // namespace telvorin
