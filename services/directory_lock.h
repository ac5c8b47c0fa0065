// One run at a time in a directory: every run shares the directory's files
// and the temporary names beside them.
#pragma once

#include "services/run_time_error.h"

namespace telvorin {

// Takes the directory's lock for the rest of the process: error 70 at once,
// without waiting, when another run holds it.
void lockDirectory(Where where = Where::current());

}  // namespace telvorin
