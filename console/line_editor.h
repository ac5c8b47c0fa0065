// The line editor of the export prompt, and the one-key choice of the update
// prompt.
#pragma once

#include <cstdint>
#include <span>

#include "console/keyboard.h"
#include "console/screen.h"

namespace telvorin {

// Edits the text in buffer (all NUL on entry) in the field at position, at
// most limit characters; returns 13 (Enter) or 27 (Esc, Ctrl-C).
uint16_t editLine(Screen& screen, Keyboard& keyboard, std::span<uint8_t> buffer,
                  ScreenPosition position, int limit);
// The update prompt's answer: Enter updates, Space turns to the export side,
// Esc ends the run.
enum class UpdateChoice { update, exportInstead, end };
// Waits for Enter, Space or Esc and returns what it chooses; beeps at any
// other key.
UpdateChoice readUpdateChoice(Screen& screen, Keyboard& keyboard);

}  // namespace telvorin
