#include "services/run_end.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "services/files.h"
#include "services/plain_messages.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

namespace {

constexpr char kEscape = 0x1B;
constexpr char kBell = 0x07;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr int kPromptPauseMs = 100;
// Bytes of one escape sequence arrive together; a lone Esc has nothing
// after it within this time.
constexpr int kSequenceGapMs = 50;
constexpr size_t kRestoreBytesSize = 256;

// The error numbers that have a printed text; any other is unprintable.
constexpr int kPrintableErrors[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                                    25, 27, 39, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61,
                                    62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};

// Console state, plain static data so that the signal handler can use it.
bool standardInputIsTerminal = false;
bool standardOutputIsTerminal = false;
termios savedTerminalMode{};
volatile sig_atomic_t terminalModeSaved = 0;
volatile sig_atomic_t terminalModeRestored = 0;
int restoreFd = -1;
char restoreBytes[kRestoreBytesSize];
size_t restoreLength = 0;
volatile sig_atomic_t screenRestored = 0;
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

// Async-signal-safe: the end signals' handler runs it.
void restoreScreen() {
  if (screenRestored) return;
  screenRestored = 1;
  if (restoreFd >= 0 && restoreLength > 0) systemWrite(restoreFd, restoreBytes, restoreLength);
}

// The files first: restoring the terminal can itself meet a broken pipe.
void onEndSignal(int signalNumber) {
  undoAll();
  restoreConsole();
  systemEndBySignal(signalNumber);
}

bool readByte(char& byte) {
  return systemRead(STDIN_FILENO, &byte, 1) == 1;
}

// Takes the rest of an escape sequence: CSI (Esc [) up to its final byte
// 0x40 to 0x7E, SS3 (Esc O) one more byte, Esc and any other byte as an Alt
// key.
void passOverEscapeSequence() {
  char byte = 0;
  if (systemWaitReadable(STDIN_FILENO, kSequenceGapMs) != 1 || !readByte(byte)) return;
  if (byte == 'O') {
    if (systemWaitReadable(STDIN_FILENO, kSequenceGapMs) == 1) readByte(byte);
    return;
  }
  if (byte != '[') return;
  bool first = true;
  while (systemWaitReadable(STDIN_FILENO, kSequenceGapMs) == 1 && readByte(byte)) {
    // The Linux console's function keys are Esc [ [ and one letter.
    if (byte >= 0x40 && byte <= 0x7E && !(first && byte == '[')) return;
    first = false;
  }
}

// One key from the terminal, or one byte of redirected input; false at the
// end of the input.
bool readOneKey() {
  char byte = 0;
  if (!readByte(byte)) return false;
  if (standardInputIsTerminal && byte == kEscape) passOverEscapeSequence();
  return true;
}

int exitStatusFor(int number) {
  return number > 0 && number < kExitInternalError ? number : kExitInternalError;
}

std::string errorText(int number) {
  if (number == kInternalError) return "Internal error";
  if (std::find(std::begin(kPrintableErrors), std::end(kPrintableErrors), number) ==
      std::end(kPrintableErrors))
    return "Unprintable error";
  char text[20];
  std::snprintf(text, sizeof text, "Error %02d occurred", number);
  return text;
}

// The text files read into the new store that a failure kept from going; a
// name that cannot be looked at is taken as still there.
std::string textFilesLeft(const RunState& state) {
  std::string names;
  for (const std::string& name : state.updatedFromTextFiles) {
    struct stat status {};
    if (systemStatusAt(kCurrentDirectory, name.c_str(), &status, true) != 0 && errno == ENOENT)
      continue;
    names += ' ';
    names += name;
  }
  return names;
}

}  // namespace

void startConsole() {
  standardInputIsTerminal = isTerminal(STDIN_FILENO);
  standardOutputIsTerminal = isTerminal(STDOUT_FILENO);
  systemCatchEndSignals(onEndSignal);
}

void enterRawInput() {
  if (!standardInputIsTerminal || terminalModeSaved) return;
  if (systemGetTerminalMode(STDIN_FILENO, savedTerminalMode) != 0) return;
  terminalModeSaved = 1;
  systemSetTerminalMode(STDIN_FILENO, rawModeOf(savedTerminalMode));
}

bool inputIsTerminal() {
  return standardInputIsTerminal;
}
bool outputIsTerminal() {
  return standardOutputIsTerminal;
}

void setTerminalRestore(int fd, std::string_view bytes) {
  if (bytes.size() > kRestoreBytesSize) raiseError(kInternalError, Where::current());
  // Emptied first, so that a signal in between sends nothing half-copied.
  restoreLength = 0;
  restoreFd = fd;
  std::memcpy(restoreBytes, bytes.data(), bytes.size());
  restoreLength = bytes.size();
}

// Only async-signal-safe calls: it also runs inside the signal handler.
void restoreConsole() {
  if (terminalModeSaved && !terminalModeRestored) {
    terminalModeRestored = 1;
    systemSetTerminalMode(STDIN_FILENO, savedTerminalMode);
  }
  restoreScreen();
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

void beep() {
  writeStandardOutput(std::string_view(&kBell, 1));
}

void waitAnyKey() {
  enterRawInput();
  if (!readOneKey()) endRun(kExitDone);
}

void endRun(int status) {
  closeFiles();
  commitPendingFiles();
  restoreConsole();
  const std::string& messageLeft = runState().messageLeft;
  if (!messageLeft.empty()) writeStandardError(messageLeft);
  std::exit(status);
}

std::string errorStopPlainLine(const RunState& state, const RunTimeError& error) {
  return state.storeUpdated ? plainUpdatedStoreLine(error, textFilesLeft(state))
                            : plainErrorLine(error);
}

std::string errorStopLine(const RunTimeError& error) {
  return errorText(error.number) + " in module TELVORIN at address " + formatLocation(error.where);
}

// On a terminal the text starts where the shell's next line would, with the
// cursor shown. The line end after the key is the last restore, so that an
// end signal during the wait ends the line too.
void errorStop(const RunTimeError& error) {
  abandonRun();
  restoreScreen();
  std::string text(kLineEnd);
  text += errorStopLine(error);
  text += kLineEnd;
  writeStandardOutput(text);
  if (standardInputIsTerminal && standardOutputIsTerminal) {
    writeStandardOutput(std::string(kLineEnd) + std::string(kHitAnyKey));
    setTerminalRestore(STDOUT_FILENO, kLineEnd);
    screenRestored = 0;
    enterRawInput();
    systemSleep(kPromptPauseMs);
    systemDropTypeAhead(STDIN_FILENO);
    readOneKey();
  }
  restoreConsole();
  // Standard output keeps the fixed text; what to do comes last, above the
  // shell's next prompt.
  writeStandardError(errorStopPlainLine(runState(), error));
  std::exit(exitStatusFor(error.number));
}

}  // namespace telvorin
