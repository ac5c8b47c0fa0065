// The two prompt screens, shown in the window of rows 9 to 16.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "services/text.h"

namespace telvorin {

// The prefixes to export as typed (empty: every prefix), or nothing for Esc.
std::optional<Text> showExportPrompt(Screen& screen, Keyboard& keyboard);
UpdateChoice showUpdatePrompt(Screen& screen, Keyboard& keyboard);

}  // namespace telvorin
