#include "console/keyboard.h"

#include "services/run_end.h"
#include "services/system.h"

namespace telvorin {
namespace {

constexpr int kStandardInput = 0;
constexpr size_t kReadSize = 4096;
// How long a lone ESC waits for the rest of a sequence before it is Esc.
constexpr int kEscapeWaitMs = 50;
constexpr int kWaitForever = -1;

enum class Arrival { bytes, none, ended };

// Appends what the input delivers within the wait.
Arrival awaitBytes(Keyboard& keyboard, int timeoutMs) {
  const int readable = systemWaitReadable(keyboard.fd, timeoutMs);
  if (readable == 0) return Arrival::none;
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

}  // namespace

Keyboard openKeyboard() {
  Keyboard keyboard;
  keyboard.fd = kStandardInput;
  keyboard.fromTerminal = inputIsTerminal();
  return keyboard;
}

Key readKey(Keyboard& keyboard) {
  for (;;) {
    if (!keyboard.fromTerminal) {
      if (keyboard.pending == "\r" && !keyboard.ended) {
        awaitBytes(keyboard, kWaitForever);
        continue;
      }
      Key key;
      if (takeLineEnd(keyboard, key)) return key;
    }
    switch (decodeKey(keyboard.pending, keyboard.ended).status) {
      case DecodeStatus::key:
        return takeKey(keyboard, keyboard.ended);
      case DecodeStatus::empty:
        if (keyboard.ended) endRun(kExitDone);
        awaitBytes(keyboard, kWaitForever);
        break;
      case DecodeStatus::needMore:
        // From a terminal, what has not come within the wait is not coming.
        if (!keyboard.fromTerminal) {
          awaitBytes(keyboard, kWaitForever);
        } else if (awaitBytes(keyboard, kEscapeWaitMs) == Arrival::none) {
          return takeKey(keyboard, true);
        }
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

}  // namespace telvorin
