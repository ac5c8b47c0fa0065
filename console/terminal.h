// The terminal around the screen: whether the standard streams are
// terminals and what TERM and the locale ask of them, the raw mode and the
// bytes that put the terminal back as it was, the bell, and the standard
// streams' own writes.
#pragma once

#include <string_view>

#include "console/screen.h"
#include "services/run_time_error.h"

namespace telvorin {

// The file name of a run-time error in writing standard output.
inline constexpr std::string_view kStandardOutputName = "standard output";

// Taken once, first of all: whether standard input and standard output are
// terminals. The terminal's mode is not touched here: a run that never reads
// a key (the usage text into a pager) leaves it alone.
void noteStandardStreams();
bool inputIsTerminal();
bool outputIsTerminal();
// The terminal to draw on: standard output when both standard streams are
// the terminal; /dev/tty when only one is (standard output, if it is the one,
// where /dev/tty does not open); else none (-1).
int openDrawingTerminal();
// Whether TERM names a terminal that takes escape sequences: not dumb,
// empty or unset.
bool takesEscapes();

// Switches a terminal on standard input to raw keys, once, saving its mode
// for restoreTerminal.
void enterRawInput();

// Bytes that put the terminal back as it was (cursor shown, shape and colours
// reset) with the cursor where the shell's next line starts, sent to fd at
// every end of the run, signals included.
void setTerminalRestore(int fd, std::string_view bytes);
// The restore bytes, once; safe in a signal handler.
void sendTerminalRestore();
// Bytes sent at the end even when the restore has gone out already: the
// error stop's line end after its key.
void setLastTerminalRestore(int fd, std::string_view bytes);
// The terminal's mode and the restore bytes, each once; safe in a signal
// handler.
void restoreTerminal();

// The error stop's lines: a failure to write them is let go, as the run has
// no other place to tell of it.
void writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);
// The run's own text, the usage text or the version line, which is all it
// was asked for: a failure to write it is a run-time error.
void writeCheckedOutput(std::string_view bytes, Where where = Where::current());
// BEL to the terminal open as fd (none for -1); a failure is let go too.
void soundBell(int fd);

}  // namespace telvorin
