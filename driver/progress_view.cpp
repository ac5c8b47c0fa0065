#include "driver/progress_view.h"

#include "services/conversions.h"

namespace telvorin {

namespace {

constexpr ScreenPosition kBlockSearchedPosition{15, 6};
constexpr ScreenPosition kBlockWrittenPosition{15, 12};
constexpr uint16_t kProgressAttribute = attributeWord(3);

void drawStep(const Progress& progress, ProgressStep step) {
  Screen& screen = *static_cast<Screen*>(progress.drawingOn);
  switch (step) {
    case ProgressStep::prefix:
      printAt(screen, kProgressStart, kProgressAttribute, intToText(progress.prefix));
      return;
    case ProgressStep::blockSearched:
      printAt(screen, kBlockSearchedPosition, kProgressAttribute,
              intToText(progress.blockSearched));
      return;
    case ProgressStep::blockWritten: {
      // Built in place: it is drawn for every block an update writes.
      Text figures = intToText(progress.blocksWritten);
      figures += "  ";
      figures += intToText(progress.firstPrefixWritten);
      figures += "/999";
      printAt(screen, kBlockWrittenPosition, kProgressAttribute, figures);
      return;
    }
  }
}

}  // namespace

Progress progressOn(Screen& screen) {
  return {.draw = drawStep, .drawingOn = &screen};
}

}  // namespace telvorin
