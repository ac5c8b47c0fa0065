// The bytes that show the screen grid on a terminal: colours, cursor and
// Shift-JIS text, as pure functions of the grid so that they can be checked
// byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace telvorin {

using ScreenRow = std::array<Cell, kScreenColumns>;

// Colours (SGR) of a PC text attribute: low nibble foreground, bits 4 to 6
// background; a black background is the terminal's own.
std::string attributeColours(uint8_t attribute);
// Moves the terminal cursor to a cell, kept inside the terminal. A terminal
// of fewer rows than the window's last shows the rows of the screen that end
// with it: the window's rows on its last rows, as far as they fit.
std::string cursorMoveBytes(const TerminalOutput& terminal, int row, int column);
// Shows or hides the cursor and sets its shape from a cursor start line.
std::string cursorShapeBytes(uint8_t startLine);
// Puts the terminal back in its own colours, cursor and cursor shape.
std::string terminalResetBytes();
// The same, with the cursor first put at the start of the window's last row,
// where the shell goes on.
std::string terminalRestoreBytes(const TerminalOutput& terminal);

// Cells each character of a row takes, at its first cell: 2 for a
// double-byte character (0 at its second cell), 1 for any other byte.
std::array<uint8_t, kScreenColumns> characterWidths(const ScreenRow& row);

// Appends what redraws columns from..to of a row that changed from `before`
// to `after`, widened to whole characters of either, since a changed byte
// can split or join double-byte characters.
void appendRowChange(std::string& out, const TerminalOutput& terminal, int row,
                     const ScreenRow& before, const ScreenRow& after, int from, int to);

// A Shift-JIS text, as written on a terminal outside the screen grid:
// converted for a UTF-8 or EUC-JP terminal (a byte that is no character, or
// a character the set lacks, as U+FFFD or '?', one for each byte), the bytes
// as they are for a Shift-JIS one.
std::string convertForTerminal(std::string_view text, LocaleCharset charset);

}  // namespace telvorin
