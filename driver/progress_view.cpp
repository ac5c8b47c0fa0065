#include "driver/progress_view.h"

#include "services/conversions.h"

namespace telvorin {

namespace {

constexpr ScreenPosition kBlockSearchedPosition{15, 6};
constexpr ScreenPosition kBlockWrittenPosition{15, 12};
constexpr uint16_t kProgressAttribute = attributeWord(3);

// The most bytes of a step's figures: two numbers and the blanks and "/999"
// between and after them.
constexpr size_t kMostFigureBytes = 2 * kMostIntTextBytes + 6;

// The figures from at to the end of the buffer they were put in, from the
// last back, on the stack: they are drawn for every block a job reads or
// writes.
void drawFigures(const Progress& progress, ScreenPosition position, const char* at,
                 const char* end) {
  Screen& screen = *static_cast<Screen*>(progress.drawingOn);
  printAt(screen, position, kProgressAttribute,
          std::string_view(at, static_cast<size_t>(end - at)));
}

char* putBytes(std::string_view bytes, char* end) {
  char* const at = end - bytes.size();
  bytes.copy(at, bytes.size());
  return at;
}

void drawStep(const Progress& progress, ProgressStep step) {
  char bytes[kMostFigureBytes];
  char* const end = bytes + sizeof bytes;
  switch (step) {
    case ProgressStep::prefix:
      drawFigures(progress, kProgressStart, putIntText(progress.prefix, end), end);
      return;
    case ProgressStep::blockSearched:
      drawFigures(progress, kBlockSearchedPosition, putIntText(progress.blockSearched, end), end);
      return;
    case ProgressStep::blockWritten: {
      char* at = putIntText(progress.firstPrefixWritten, putBytes("/999", end));
      at = putIntText(progress.blocksWritten, putBytes("  ", at));
      drawFigures(progress, kBlockWrittenPosition, at, end);
      return;
    }
  }
}

}  // namespace

Progress progressOn(Screen& screen) {
  return {.draw = drawStep, .drawingOn = &screen};
}

}  // namespace telvorin
