// The message of a refused update, because of a line that would corrupt the
// store or a text file saved while it was read: rows 12 and 13 of the
// window, in Shift-JIS.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "store/text_line.h"

namespace telvorin {

struct UpdateRefusal {
  std::string fileName;
  // Else a line that would corrupt the store, by its fault and number.
  bool changedWhileRead = false;
  LineFault fault = LineFault::none;
  int32_t lineNumber = 0;  // from 1
};

void showRefusal(Screen& screen, const UpdateRefusal& refusal);

}  // namespace telvorin
