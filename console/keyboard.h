// Keys: bytes from the keyboard turned into the key values that the editor
// and the prompts act on, by one decoder that is a pure function of bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvorin {

// A key as the PC keyboard gives it: character code, scan code (for extended
// keys, whose character code is 0) and whether a Shift key was down.
struct Key {
  uint8_t character = 0;
  uint8_t scan = 0;
  bool shift = false;
  bool rejectedOnly = false;  // a byte sequence no table knows: always refused
  bool resized = false;       // no key: the terminal changed size, the screen is to follow
};

inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEscape = 27;
inline constexpr uint8_t kSpace = 32;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanInsert = 0x52;
inline constexpr uint8_t kScanDelete = 0x53;
inline constexpr uint8_t kScanAltD = 0x20;

enum class DecodeStatus { key, needMore, empty };
struct Decoded {
  DecodeStatus status = DecodeStatus::empty;
  Key key;
  size_t used = 0;  // bytes of the input that the key took
};
// Decodes the first key in bytes. needMore: the bytes so far may be the start
// of a longer sequence; inputEnded (or a timeout) says no more will come.
Decoded decodeKey(std::string_view bytes, bool inputEnded);

struct Keyboard {
  int fd = 0;
  bool fromTerminal = false;  // else bytes of a pipe or file; LF is Enter
  std::string pending;        // bytes delivered and not yet used
  bool ended = false;
};

Keyboard openKeyboard();
// The next key, or a resize. The end of the input is Esc, every time asked:
// the run ends as a user ends it.
Key readKey(Keyboard& keyboard);
// Throws away the keys the terminal has already delivered (type-ahead).
void discardTypeAhead(Keyboard& keyboard);
// Waits for any one key, a resize being none; false when the input ends
// first.
bool waitAnyKey(Keyboard& keyboard);

}  // namespace telvorin
