// The ends of a run, and the few console services outside the toolkit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/run_state.h"
#include "services/run_time_error.h"

namespace telvorin {

// Exit statuses. A run-time error ends with its own number.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;  // missing block file, refused update
inline constexpr int kExitInternalError = 255;

// Taken once, first of all: whether standard input and standard output are
// terminals, and the handlers that restore the terminal on SIGTERM, SIGHUP,
// SIGINT and SIGQUIT (and on SIGPIPE, so that a closed output pipe also
// leaves no half-written file). The terminal's mode is not touched here: a
// run that never reads a key (the usage text into a pager) leaves it alone.
void startConsole();
// Switches a terminal on standard input to raw keys, once, saving its mode
// for restoreConsole.
void enterRawInput();
bool inputIsTerminal();
bool outputIsTerminal();

// Bytes that put the terminal back as it was (cursor shown, shape and colours
// reset) with the cursor where the shell's next line starts, sent to fd at
// every end of the run, signals included.
void setTerminalRestore(int fd, std::string_view bytes);
// The terminal's mode and the restore bytes, each once; safe in a signal handler.
void restoreConsole();

// The bell and the error stop's lines: a failure to write them is let go,
// as the run has no other place to tell of it.
void writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);
// The run's own text, the usage text or the version line, which is all it
// was asked for: a failure to write it is a run-time error.
void writeCheckedOutput(std::string_view bytes, Where where = Where::current());
void beep();
// One key from the terminal (a whole escape sequence counts as one), or one
// byte of standard input; at the end of the input the run ends as by endRun.
void waitAnyKey();

// Closes every file, gives the complete ones their names, writes the message
// left on standard error, and ends.
[[noreturn]] void endRun(int status = kExitDone);
[[noreturn]] void errorStop(const RunTimeError& error);

// The error stop's plain line for standard error: what happened and what to
// do, and after the commit of an update, that the store was updated.
std::string errorStopPlainLine(const RunState& state, const RunTimeError& error);

// The error stop's text line, for example
// "Error 58 occurred in module TELVORIN at address 0F3A:07DE".
std::string errorStopLine(const RunTimeError& error);

}  // namespace telvorin
