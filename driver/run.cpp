#include "driver/run.h"

namespace telvorin {

int runProgram(int, const char* const*) { return 0; }

}  // namespace telvorin
