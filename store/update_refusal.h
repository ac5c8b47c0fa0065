// The message of an update refused because of a line that would corrupt the
// store: rows 12 and 13 of the window, in Shift-JIS.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "store/text_line.h"

namespace telvorin {

struct LineRefusal {
  LineFault fault = LineFault::none;
  std::string fileName;
  int32_t lineNumber = 0;  // from 1
};

void showRefusal(Screen& screen, const LineRefusal& refusal);

}  // namespace telvorin
