// Where a job is, on row 15 of the screen: at column 1 the prefix being
// handled, at column 6 the number of the block being searched, and at
// column 12 the blocks written so far with the first prefix of the block
// written last, out of 999 (" 12   565/999"). The completion mark covers
// them from column 1 when the job is done.
#pragma once

#include "console/screen.h"
#include "store/progress.h"

namespace telvorin {

inline constexpr ScreenPosition kProgressStart{15, 1};

// A job's progress drawn on screen at each step.
Progress progressOn(Screen& screen);

}  // namespace telvorin
