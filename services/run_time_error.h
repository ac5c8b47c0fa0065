// A failure of a run-time service. It carries the run-time error number and
// the place in the program from which the failing operation was called; only
// the program's entry catches it, to run the error stop.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "services/error_number.h"

namespace telvorin {

using Where = std::source_location;

struct RunTimeError {
  int number;  // one of error_number.h
  Where where;
  // For the plain message beside the error stop: the file the failing
  // operation worked on, as the program names it (empty when none), and the
  // system's errno when the system refused (0 when the program found the
  // fault itself).
  std::string fileName = {};
  int systemError = 0;
};

[[noreturn]] void raiseError(int number, Where where);
[[noreturn]] void raiseFileError(int number, std::string_view fileName, Where where,
                                 int systemError = 0);

// The place as four upper-case hex digits naming the source file, a colon and
// four naming the line, for example 0F3A:07DE.
std::string formatLocation(const Where& where);

}  // namespace telvorin
