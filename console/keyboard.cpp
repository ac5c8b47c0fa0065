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
std::optional<Key> takeLineEnd(Keyboard& keyboard) {
  std::string& pending = keyboard.pending;
  if (pending.empty() || (pending[0] != '\n' && pending[0] != '\r')) return std::nullopt;
  const size_t used = pending.compare(0, 2, "\r\n") == 0 ? 2 : 1;
  pending.erase(0, used);
  return Key{kEnter};
}

Key takeKey(Keyboard& keyboard, bool inputEnded) {
  const Decoded decoded = decodeKey(keyboard.pending, inputEnded);
  keyboard.pending.erase(0, decoded.used);
  return decoded.key;
}

// The key that the bytes so far make, or none once the input has ended
// (nothing returned for either), or else how long to wait for more.
std::optional<int> takeReadyKey(Keyboard& keyboard, std::optional<Key>& key) {
  if (!keyboard.fromTerminal) {
    // A CR may be the first half of a CR LF.
    if (keyboard.pending == "\r" && !keyboard.ended) return kWaitForever;
    key = takeLineEnd(keyboard);
    if (key) return std::nullopt;
  }
  switch (decodeKey(keyboard.pending, keyboard.ended).status) {
    case DecodeStatus::key:
      key = takeKey(keyboard, keyboard.ended);
      return std::nullopt;
    case DecodeStatus::empty:
      if (!keyboard.ended) return kWaitForever;
      return std::nullopt;
    case DecodeStatus::needMore:
      // From a terminal, what has not come within the wait is not coming.
      return keyboard.fromTerminal ? kEscapeWaitMs : kWaitForever;
  }
  return kWaitForever;
}

// The next key or resize; none once the input has ended.
std::optional<Key> nextKey(Keyboard& keyboard) {
  for (;;) {
    std::optional<Key> key;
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

}  // namespace

Keyboard openKeyboard() {
  Keyboard keyboard;
  keyboard.fd = kStandardInput;
  keyboard.fromTerminal = inputIsTerminal();
  return keyboard;
}

Key readKey(Keyboard& keyboard) {
  return nextKey(keyboard).value_or(Key{kEscape});
}

void discardTypeAhead(Keyboard& keyboard) {
  if (!keyboard.fromTerminal) return;
  keyboard.pending.clear();
  char bytes[kReadSize];
  while (systemWaitReadable(keyboard.fd, 0) == 1) {
    if (systemRead(keyboard.fd, bytes, sizeof bytes) <= 0) return;
  }
}

bool waitAnyKey(Keyboard& keyboard) {
  for (;;) {
    const std::optional<Key> key = nextKey(keyboard);
    if (!key) return false;
    if (!key->resized) return true;
    // No screen follows the size here; the note is taken, or the next wait
    // would wake at once.
    systemTakeResize();
  }
}

}  // namespace telvorin
