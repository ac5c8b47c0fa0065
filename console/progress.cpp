/*
 * Prints the running counts of the work as decimal text, each at its own fixed place on the
 * screen.
 */
#include "console/progress.h"

#include "services/conversions.h"

namespace telvorin {

namespace {

// Six columns, 6 to 11, lie before the written count that starts at column 12 of the same row.
constexpr ScreenPosition kBlockSearchedPosition{15, 6};
constexpr ScreenPosition kBlockWrittenPosition{15, 12};
constexpr uint16_t kProgressAttribute = attributeWord(3);

}  // namespace

void showPrefix(Progress& progress, int prefix) {
  printAt(progress.screen, kProgressStart, kProgressAttribute, intToText(prefix));
}

void showBlockSearched(Progress& progress, int block) {
  printAt(progress.screen, kBlockSearchedPosition, kProgressAttribute, intToText(block));
}

void showBlockWritten(Progress& progress, int blocksWritten, int firstPrefix) {
  printAt(progress.screen, kBlockWrittenPosition, kProgressAttribute,
          intToText(blocksWritten) + "  " + intToText(firstPrefix) + "/999");
}

}  // namespace telvorin
