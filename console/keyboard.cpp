#include "console/keyboard.h"

#include <optional>

#include "console/terminal.h"
#include "services/system.h"

namespace telvorin {
namespace {

constexpr int kStandardInput = 0;
constexpr size_t kReadSize = 4096;
// How long a lone ESC waits for the rest of a sequence before it is Esc.
constexpr int kEscapeWaitMs = 50;
constexpr int kWaitForever = -1;

enum class Arrival { bytes, none, ended, resized };

// Appends what the input delivers within the wait.
Arrival awaitBytes(Keyboard& keyboard, int timeoutMs) {
  const int readable = systemWaitReadable(keyboard.fd, timeoutMs);
  if (readable == 0) return Arrival::none;
  if (readable == kWaitResized) return Arrival::resized;
  char bytes[kReadSize];
  const ssize_t count = readable < 0 ? -1 : systemRead(keyboard.fd, bytes, sizeof bytes);
  if (count <= 0) {
    keyboard.ended = true;
    return Arrival::ended;
  }
  keyboard.pending.append(bytes, static_cast<size_t>(count));
  return Arrival::bytes;
}

// A pipe or file has lines: LF and CR LF are one Enter each.
bool takeLineEnd(Keyboard& keyboard, Key& key) {
  std::string& pending = keyboard.pending;
  if (pending.empty() || (pending[0] != '\n' && pending[0] != '\r')) return false;
  const size_t used = pending.compare(0, 2, "\r\n") == 0 ? 2 : 1;
  pending.erase(0, used);
  key = Key{kEnter};
  return true;
}

Key takeKey(Keyboard& keyboard, bool inputEnded) {
  const Decoded decoded = decodeKey(keyboard.pending, inputEnded);
  keyboard.pending.erase(0, decoded.used);
  return decoded.key;
}

// The key that the bytes so far make (nothing returned), or else how long to
// wait for more.
std::optional<int> takeReadyKey(Keyboard& keyboard, Key& key) {
  if (!keyboard.fromTerminal) {
    // A CR may be the first half of a CR LF.
    if (keyboard.pending == "\r" && !keyboard.ended) return kWaitForever;
    if (takeLineEnd(keyboard, key)) return std::nullopt;
  }
  switch (decodeKey(keyboard.pending, keyboard.ended).status) {
    case DecodeStatus::key:
      key = takeKey(keyboard, keyboard.ended);
      return std::nullopt;
    case DecodeStatus::empty:
      if (!keyboard.ended) return kWaitForever;
      key = Key{kEscape};
      return std::nullopt;
    case DecodeStatus::needMore:
      // From a terminal, what has not come within the wait is not coming.
      return keyboard.fromTerminal ? kEscapeWaitMs : kWaitForever;
  }
  return kWaitForever;
}

bool readByte(char& byte) {
  return systemRead(kStandardInput, &byte, 1) == 1;
}

// Takes the rest of an escape sequence: CSI (Esc [) up to its final byte
// 0x40 to 0x7E, SS3 (Esc O) one more byte, Esc and any other byte as an Alt
// key.
void passOverEscapeSequence() {
  char byte = 0;
  if (systemWaitReadable(kStandardInput, kEscapeWaitMs) != 1 || !readByte(byte)) return;
  if (byte == 'O') {
    if (systemWaitReadable(kStandardInput, kEscapeWaitMs) == 1) readByte(byte);
    return;
  }
  if (byte != '[') return;
  bool first = true;
  while (systemWaitReadable(kStandardInput, kEscapeWaitMs) == 1 && readByte(byte)) {
    // The Linux console's function keys are Esc [ [ and one letter.
    if (byte >= 0x40 && byte <= 0x7E && !(first && byte == '[')) return;
    first = false;
  }
}

}  // namespace

Keyboard openKeyboard() {
  Keyboard keyboard;
  keyboard.fd = kStandardInput;
  keyboard.fromTerminal = inputIsTerminal();
  return keyboard;
}

Key readKey(Keyboard& keyboard) {
  for (;;) {
    Key key;
    const std::optional<int> waitMs = takeReadyKey(keyboard, key);
    if (!waitMs) return key;
    switch (awaitBytes(keyboard, *waitMs)) {
      case Arrival::resized:
        return Key{.resized = true};
      case Arrival::none:
        return takeKey(keyboard, true);
      case Arrival::bytes:
      case Arrival::ended:
        break;
    }
  }
}

void discardTypeAhead(Keyboard& keyboard) {
  if (!keyboard.fromTerminal) return;
  keyboard.pending.clear();
  char bytes[kReadSize];
  while (systemWaitReadable(keyboard.fd, 0) == 1) {
    if (systemRead(keyboard.fd, bytes, sizeof bytes) <= 0) return;
  }
}

bool waitAnyKey() {
  enterRawInput();
  char byte = 0;
  if (!readByte(byte)) return false;
  if (inputIsTerminal() && byte == kEscape) passOverEscapeSequence();
  return true;
}

}  // namespace telvorin
