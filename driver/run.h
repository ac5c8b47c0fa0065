// The program's run from entry to end.
#pragma once

namespace telvorin {

// Runs the whole program and returns its exit status; only here is a
// RunTimeError caught, to run the error stop.
int runProgram(int argc, const char* const* argv);

}  // namespace telvorin
