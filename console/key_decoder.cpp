// Terminal bytes to PC keys:
//   CR -> Enter; DEL and BS -> Backspace (8); other control bytes and
//   printable ASCII -> themselves; ESC alone -> Esc;
//   ESC [ params intermediates final, ESC O x -> an extended key by the table
//   below, any other such sequence (ESC [ [ x too, the Linux console's
//   function keys) -> one refused key; ESC d -> Alt+D;
//   ESC and another printable byte (Alt and a key) -> one refused key;
//   a UTF-8 or Shift-JIS multi-byte character -> one refused key.
#include <array>

#include "console/keyboard.h"
#include "services/shift_jis.h"
#include "services/utf8_decoder.h"

namespace telvorin {
namespace {

constexpr char kEscapeByte = 0x1B;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDeleteByte = 0x7F;

struct ExtendedKey {
  std::string_view sequence;  // after the ESC
  uint8_t scan;
  bool shift;
};

constexpr std::array kExtendedKeys = {
    ExtendedKey{"[H", kScanHome, false},    ExtendedKey{"OH", kScanHome, false},
    ExtendedKey{"[1~", kScanHome, false},   ExtendedKey{"[7~", kScanHome, false},
    ExtendedKey{"[F", kScanEnd, false},     ExtendedKey{"OF", kScanEnd, false},
    ExtendedKey{"[4~", kScanEnd, false},    ExtendedKey{"[8~", kScanEnd, false},
    ExtendedKey{"[D", kScanLeft, false},    ExtendedKey{"OD", kScanLeft, false},
    ExtendedKey{"[C", kScanRight, false},   ExtendedKey{"OC", kScanRight, false},
    ExtendedKey{"[1;2D", kScanLeft, true},  ExtendedKey{"[1;2C", kScanRight, true},
    ExtendedKey{"[2~", kScanInsert, false}, ExtendedKey{"[3~", kScanDelete, false},
    ExtendedKey{"d", kScanAltD, false},
};

Decoded keyOf(Key key, size_t used) {
  return Decoded{DecodeStatus::key, key, used};
}
Decoded refused(size_t used) {
  return keyOf(Key{0, 0, false, true}, used);
}
Decoded needMore() {
  return Decoded{DecodeStatus::needMore, {}, 0};
}

Decoded extendedOrRefused(std::string_view sequence) {
  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.sequence == sequence.substr(1))
      return keyOf(Key{0, key.scan, key.shift}, sequence.size());
  }
  return refused(sequence.size());
}

bool inRange(uint8_t byte, uint8_t low, uint8_t high) {
  return byte >= low && byte <= high;
}

// ESC [ parameters (30-3F), intermediates (20-2F), a final byte (40-7E).
// The Linux console's function keys are ESC [ [ and one letter.
Decoded decodeControlSequence(std::string_view bytes, bool inputEnded) {
  if (bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() == 3) return inputEnded ? refused(3) : needMore();
    return refused(4);
  }
  size_t index = 2;
  while (index < bytes.size() && inRange(bytes[index], 0x30, 0x3F)) ++index;
  while (index < bytes.size() && inRange(bytes[index], 0x20, 0x2F)) ++index;
  if (index == bytes.size()) return inputEnded ? refused(index) : needMore();
  if (!inRange(bytes[index], 0x40, 0x7E)) return refused(index);
  return extendedOrRefused(bytes.substr(0, index + 1));
}

Decoded decodeEscape(std::string_view bytes, bool inputEnded) {
  if (bytes.size() == 1) return inputEnded ? keyOf(Key{kEscape}, 1) : needMore();
  const uint8_t second = bytes[1];
  if (second == '[') return decodeControlSequence(bytes, inputEnded);
  if (second == 'O') {
    if (bytes.size() == 2) return inputEnded ? refused(2) : needMore();
    return extendedOrRefused(bytes.substr(0, 3));
  }
  if (inRange(second, 0x20, 0x7E)) return extendedOrRefused(bytes.substr(0, 2));
  return keyOf(Key{kEscape}, 1);
}

// Bytes of a multi-byte character from its first byte: UTF-8 where the
// bytes make one, else a Shift-JIS pair, else the byte alone.
Decoded decodeMultiByte(std::string_view bytes, bool inputEnded) {
  const uint8_t first = bytes[0];
  const size_t utf8Length = utf8LengthOfLead(first);
  size_t continuing = 1;
  while (continuing < utf8Length && continuing < bytes.size() &&
         isUtf8Continuation(bytes[continuing])) {
    ++continuing;
  }
  if (utf8Length > 0 && continuing == utf8Length) return refused(utf8Length);
  if (utf8Length > 0 && continuing == bytes.size() && !inputEnded) return needMore();
  if (!isShiftJisLeadByte(first)) return refused(1);
  if (bytes.size() == 1) return inputEnded ? refused(1) : needMore();
  return refused(isShiftJisTrailByte(bytes[1]) ? 2 : 1);
}

}  // namespace

Decoded decodeKey(std::string_view bytes, bool inputEnded) {
  if (bytes.empty()) return Decoded{};
  const uint8_t first = bytes[0];
  if (first == kEscapeByte) return decodeEscape(bytes, inputEnded);
  if (first == kDeleteByte) return keyOf(Key{kBackspace}, 1);
  if (first >= 0x80) return decodeMultiByte(bytes, inputEnded);
  return keyOf(Key{first}, 1);
}

}  // namespace telvorin
