#include "console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/terminal_output.h"
#include "services/system.h"

namespace telvorin {

namespace {

constexpr char kBell = 0x07;
constexpr size_t kRestoreBytesSize = 256;

// Plain static data, so that the end signals' handler can restore the
// terminal; only restoreTerminal runs inside it.
struct TerminalState {
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  termios savedMode{};
  volatile sig_atomic_t modeSaved = 0;
  volatile sig_atomic_t modeRestored = 0;
  int restoreFd = -1;
  char restoreBytes[kRestoreBytesSize];
  size_t restoreLength = 0;
  volatile sig_atomic_t restoreSent = 0;
};
TerminalState terminalState;

// Raw input as a full-screen program needs it, flag by flag.
termios rawModeOf(termios mode) {
  mode.c_iflag &= ~BRKINT;  // a break is no interrupt signal
  mode.c_iflag &= ~ICRNL;   // Enter arrives as CR, not translated to LF
  mode.c_iflag &= ~INPCK;   // no parity checking
  mode.c_iflag &= ~ISTRIP;  // keep the eighth bit: Shift-JIS and UTF-8 bytes
  mode.c_iflag &= ~IXON;    // Ctrl-S and Ctrl-Q are keys, not flow control
  // OPOST stays on: output keeps the terminal's usual processing (a LF still
  // returns to the line start), so lines written outside the screen's own
  // cursor moves, such as the error stop's, come out as on any terminal.
  mode.c_cflag |= CS8;      // eight-bit characters
  mode.c_lflag &= ~ECHO;    // keys are not echoed
  mode.c_lflag &= ~ICANON;  // every byte at once, no line editing
  mode.c_lflag &= ~IEXTEN;  // Ctrl-V and Ctrl-O are keys
  mode.c_lflag &= ~ISIG;    // Ctrl-C, Ctrl-Z and Ctrl-\ are keys
  mode.c_cc[VMIN] = 1;      // a read waits for one byte
  mode.c_cc[VTIME] = 0;     // with no timeout
  return mode;
}

}  // namespace

void noteStandardStreams() {
  terminalState.inputIsTerminal = isTerminal(STDIN_FILENO);
  terminalState.outputIsTerminal = isTerminal(STDOUT_FILENO);
}

bool inputIsTerminal() {
  return terminalState.inputIsTerminal;
}
bool outputIsTerminal() {
  return terminalState.outputIsTerminal;
}

int openDrawingTerminal() {
  const bool input = terminalState.inputIsTerminal;
  const bool output = terminalState.outputIsTerminal;
  if (input && output) return STDOUT_FILENO;
  if (!input && !output) return -1;
  const int fd = systemOpen("/dev/tty", O_WRONLY | O_NOCTTY);
  if (fd >= 0) return fd;
  return output ? STDOUT_FILENO : -1;
}

bool takesEscapes() {
  const char* name = std::getenv("TERM");
  return name != nullptr && *name != '\0' && std::string_view(name) != "dumb";
}

void enterRawInput() {
  if (!terminalState.inputIsTerminal || terminalState.modeSaved) return;
  if (systemGetTerminalMode(STDIN_FILENO, terminalState.savedMode) != 0) return;
  terminalState.modeSaved = 1;
  systemSetTerminalMode(STDIN_FILENO, rawModeOf(terminalState.savedMode));
}

void setTerminalRestore(int fd, std::string_view bytes) {
  if (bytes.size() > kRestoreBytesSize) raiseError(kInternalError, Where::current());
  // Emptied first, so that a signal in between sends nothing half-copied.
  terminalState.restoreLength = 0;
  terminalState.restoreFd = fd;
  std::memcpy(terminalState.restoreBytes, bytes.data(), bytes.size());
  terminalState.restoreLength = bytes.size();
}

void sendTerminalRestore() {
  if (terminalState.restoreSent) return;
  terminalState.restoreSent = 1;
  if (terminalState.restoreFd >= 0 && terminalState.restoreLength > 0) {
    systemWrite(terminalState.restoreFd, terminalState.restoreBytes, terminalState.restoreLength);
  }
}

void setLastTerminalRestore(int fd, std::string_view bytes) {
  setTerminalRestore(fd, bytes);
  terminalState.restoreSent = 0;
}

// Only async-signal-safe calls: it also runs inside the signal handler.
void restoreTerminal() {
  if (terminalState.modeSaved && !terminalState.modeRestored) {
    terminalState.modeRestored = 1;
    systemSetTerminalMode(STDIN_FILENO, terminalState.savedMode);
  }
  sendTerminalRestore();
}

void writeStandardOutput(std::string_view bytes) {
  systemWrite(STDOUT_FILENO, bytes.data(), bytes.size());
}

void writeStandardError(std::string_view bytes) {
  systemWrite(STDERR_FILENO, bytes.data(), bytes.size());
}

void writeCheckedOutput(std::string_view bytes, Where where) {
  const ssize_t written = systemWrite(STDOUT_FILENO, bytes.data(), bytes.size());
  if (written != static_cast<ssize_t>(bytes.size())) {
    raiseSystemError(SystemCall::write, errno, where, kStandardOutputName);
  }
}

void soundBell(int fd) {
  if (fd >= 0) systemWrite(fd, &kBell, 1);
}

}  // namespace telvorin
