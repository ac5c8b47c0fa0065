// The ends of a run: the finish, the error stop and the end signals. Only
// the entry ends the process, with the status these return; the end
// signals' handler ends it as killed.
#pragma once

#include <string>

#include "services/run_state.h"
#include "services/run_time_error.h"

namespace telvorin {

// Exit statuses. A run-time error ends with its own number.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;     // missing block file, refused update, an answer of no
inline constexpr int kExitReadFailed = 2;  // a run that only reads, stopped
inline constexpr int kExitTerminalTooSmall = 3;
inline constexpr int kExitInternalError = 255;

// Taken once, first of all: what the standard streams are, and the handlers
// that undo the run and restore the terminal on SIGTERM, SIGHUP, SIGINT and
// SIGQUIT (and on SIGPIPE, so that a closed output pipe also leaves no
// half-written file).
void startRun();

// How a run that no error stopped ends. A run that only reads is done when
// it found something (--find), no change (--diff) or nothing wrong
// (--check); it answers no, as grep does with its 1, when --find found no
// entry, --diff found changes or --check findings; and it failed when it
// could not do what it was asked.
enum class RunOutcome {
  done,
  refused,  // an update or export refused, or no block file
  noneFound,
  changesFound,
  findingsFound,
  deletionsLeft,  // --apply wrote its files, but left deletions the store does not hold
  failed,
  terminalTooSmall,
};

// The end of a run that no error stopped: closes every file, gives the
// complete ones their names, restores the terminal and writes the message
// left on standard error. Returns the exit status.
int endRun(const RunState& state, RunOutcome outcome);
// Undoes what the run has written, writes the error stop's lines and on a
// terminal waits for a key. Returns the exit status.
int errorStop(const RunState& state, const RunTimeError& error);

// The error stop's plain line for standard error: what happened and what to
// do, and after the commit of an update, that the store was updated.
std::string errorStopPlainLine(const RunState& state, const RunTimeError& error);

// The error stop's text line, for example
// "Error 58 occurred in module TELVORIN at address 0F3A:07DE".
std::string errorStopLine(const RunTimeError& error);

}  // namespace telvorin
