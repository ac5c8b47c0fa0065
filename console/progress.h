// Where a job is, on row 15 of the screen: at column 1 the prefix being
// handled, at column 6 the number of the block being searched, and at
// column 12 the blocks written so far with the first prefix of the block
// written last, out of 999 (" 12   565/999"). The completion mark covers
// them from column 1 when the job is done.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace telvorin {

inline constexpr ScreenPosition kProgressStart{15, 1};

// What a job shows its progress on.
struct Progress {
  Screen& screen;
};

void showPrefix(Progress& progress, int prefix);
void showBlockSearched(Progress& progress, int block);
void showBlockWritten(Progress& progress, int blocksWritten, int firstPrefix);

}  // namespace telvorin
