/*
 * Draws the export and update questions and returns the user's answer. Both put four lines on rows
 * 10 to 13 and take the answer on row 14.
 */
#include "driver/prompts.h"

#include <algorithm>
#include <array>

#include "console/line_editor.h"
#include "driver/texts.h"

namespace telvorin {

namespace {

inline constexpr int kFirstPromptRow = 10;
inline constexpr int kEditFieldRow = 14;
inline constexpr int kEditBufferSize = 80;
inline constexpr int kEditLimit = 79;  // characters

void showLines(Screen& screen, const std::array<ScreenLine, 4>& lines) {
  int row = kFirstPromptRow;
  for (const ScreenLine& line : lines) {
    // After the fourth line row is 14, so row - 1 below is the last row drawn.
    printAt(screen, ScreenPosition{row++, line.column}, attributeWord(line.attribute), line.text);
  }
  // A terminal that is not drawn on must still show the question.
  writePlainRows(screen, kFirstPromptRow, row - 1);
}

}  // namespace

std::optional<Text> showExportPrompt(Screen& screen, Keyboard& keyboard) {
  showLines(screen, kExportPromptLines);
  std::array<uint8_t, kEditBufferSize> buffer{};
  if (editLine(screen, keyboard, buffer, ScreenPosition{kEditFieldRow, 1}, kEditLimit) == kEscape) {
    return std::nullopt;
  }
  // The text ends at the first zero byte, or at the buffer's end if there is none. An untouched
  // buffer gives an empty Text, which differs from the nullopt of Esc.
  const auto end = std::find(buffer.begin(), buffer.end(), 0);
  return Text(buffer.begin(), end);
}

UpdateChoice showUpdatePrompt(Screen& screen, Keyboard& keyboard) {
  showLines(screen, kUpdatePromptLines);
  placeCursor(screen, kCursorUnderline, ScreenPosition{kEditFieldRow, 2});
  const UpdateChoice choice = readUpdateChoice(screen, keyboard);
  // Hides the cursor again whatever the choice was.
  placeCursor(screen, kCursorHidden, ScreenPosition{1, 1});
  return choice;
}

}  // namespace telvorin
