// The program's run from entry to end.
#pragma once

namespace telvorin {

// Runs the whole program; only here is a RunTimeError caught, to run the
// error stop. Does not return for the ends that exit.
int runProgram(int argc, const char* const* argv);

}  // namespace telvorin
