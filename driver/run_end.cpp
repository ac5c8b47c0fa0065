#include "driver/run_end.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>

#include "console/keyboard.h"
#include "console/terminal.h"
#include "driver/plain_messages.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "services/system.h"
#include "services/undo.h"
#include "store/block_store.h"
#include "store/new_store.h"

namespace telvorin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr int kPromptPauseMs = 100;

// The error numbers that have a printed text; any other is unprintable.
constexpr int kPrintableErrors[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                                    25, 27, 39, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61,
                                    62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};

// The files first: restoring the terminal can itself meet a broken pipe.
void onEndSignal(int signalNumber) {
  undoAll();
  restoreTerminal();
  systemEndBySignal(signalNumber);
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

// A run that only reads has written nothing to undo, and its standard
// output is the data asked for: the lines go where the messages go.
int readingErrorStop(const RunState& state, const RunTimeError& error) {
  abandonFiles();
  restoreTerminal();
  if (!state.messageLeft.empty()) writeStandardError(state.messageLeft);
  writeStandardError(errorStopLine(error) + "\n" + errorStopPlainLine(state, error));
  return error.number == kErrorAccessConflict ? exitStatusFor(error.number) : kExitReadFailed;
}

}  // namespace

void startRun() {
  noteStandardStreams();
  systemCatchEndSignals(onEndSignal);
}

int endRun(const RunState& state, RunOutcome outcome) {
  closeFiles();
  commitPendingFiles();
  restoreTerminal();
  if (!state.messageLeft.empty()) writeStandardError(state.messageLeft);
  switch (outcome) {
    case RunOutcome::done:
      return kExitDone;
    case RunOutcome::refused:
    case RunOutcome::noneFound:
    case RunOutcome::changesFound:
    case RunOutcome::findingsFound:
    case RunOutcome::deletionsLeft:
      return kExitRefused;
    case RunOutcome::failed:
      return kExitReadFailed;
    case RunOutcome::terminalTooSmall:
      return kExitTerminalTooSmall;
  }
  return kExitInternalError;
}

// Looked at as the run ends: the old store's name, and the index, may have
// come or gone since the commit.
UpdatedStoreFiles updatedStoreFiles(const RunState& state) {
  UpdatedStoreFiles files{.oldStoreKeptAs = state.oldStoreKeptAs};
  files.backupToKeep = files.oldStoreKeptAs == kBackupFileName && markOfBackup() == kBackupToKeep;
  struct stat status {};
  files.indexMissing =
      systemStatusAt(kCurrentDirectory, kIndexFileName, &status, false) != 0 && errno == ENOENT;
  return files;
}

std::string errorStopPlainLine(const RunState& state, const RunTimeError& error) {
  return state.storeUpdated
             ? plainUpdatedStoreLine(error, textFilesLeft(state), updatedStoreFiles(state))
             : plainErrorLine(error);
}

std::string errorStopLine(const RunTimeError& error) {
  return errorText(error.number) + " in module TELVORIN at address " + formatLocation(error.where);
}

namespace {

// The lines of standard error: what the run noted before it stopped, then
// what to do.
void writePlainLines(const RunState& state, const RunTimeError& error) {
  if (!state.messageLeft.empty()) writeStandardError(state.messageLeft);
  writeStandardError(errorStopPlainLine(state, error));
}

// The line end after the key is the last restore, so that an end signal
// during the wait ends the line too. The run touches no file after this, so
// the runs that only read may run beside the wait.
void waitForKeyToReturn() {
  shareDirectoryLocks();
  writeStandardOutput(std::string(kLineEnd) + std::string(kHitAnyKey));
  setLastTerminalRestore(STDOUT_FILENO, kLineEnd);
  enterRawInput();
  Keyboard keyboard = openKeyboard();
  // Keys typed before the prompt showed are no answer to it.
  systemSleep(kPromptPauseMs);
  discardTypeAhead(keyboard);
  waitAnyKey(keyboard);
}

}  // namespace

// On a terminal the text starts where the shell's next line would, with the
// cursor shown, and what to do stands under the error line before the key
// is asked for. Redirected, standard output keeps the fixed text alone, and
// what to do comes last, above the shell's next prompt.
int errorStop(const RunState& state, const RunTimeError& error) {
  if (state.onlyReads) return readingErrorStop(state, error);
  abandonRun();
  sendTerminalRestore();
  std::string text(kLineEnd);
  text += errorStopLine(error);
  text += kLineEnd;
  writeStandardOutput(text);
  const bool asksForKey = inputIsTerminal() && outputIsTerminal();
  if (asksForKey) {
    writePlainLines(state, error);
    waitForKeyToReturn();
  }
  restoreTerminal();
  if (!asksForKey) writePlainLines(state, error);
  return exitStatusFor(error.number);
}

}  // namespace telvorin
