// The screen: a grid of cells that is the truth, and the cursor. printAt,
// clearWindow and placeCursor change the grid; when a terminal is attached
// each operation also sends the matching bytes to it in one write.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace telvorin {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// The rows the program draws on; the rest of the terminal keeps the shell's
// lines. The run ends with the cursor at the start of the last row.
inline constexpr int kWindowFirstRow = 9;
inline constexpr int kWindowLastRow = 16;

// A place on the screen, row and column from 1; kAtCursor, where the cursor is.
struct ScreenPosition {
  int row = 0;
  int column = 0;
  bool operator==(const ScreenPosition&) const = default;
};
inline constexpr ScreenPosition kAtCursor{};
// Text attribute in the low byte, field width in the high byte (0 = none).
constexpr uint16_t attributeWord(int attribute, int width = 0) {
  return static_cast<uint16_t>(width << 8 | attribute);
}

inline constexpr uint8_t kCursorUnderline = 6;
inline constexpr uint8_t kCursorTall = 3;
inline constexpr uint8_t kCursorHidden = 32;

struct Cell {
  uint8_t byte = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// The character set a terminal shows; the screen's texts are Shift-JIS.
enum class TerminalCharset : uint8_t { utf8, eucJp, shiftJis };

// Where drawing goes; fd -1 keeps the screen in memory only.
struct TerminalOutput {
  int fd = -1;
  TerminalCharset charset = TerminalCharset::utf8;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  bool escapes = true;  // false for a terminal without cursor control: it gets the bell only
};

struct Screen {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};  // [row - 1][column - 1]
  int cursorRow = 1;
  int cursorColumn = 1;
  uint8_t cursorStartLine = kCursorUnderline;
  int bellCount = 0;
  TerminalOutput terminal;
};

void printAt(Screen& screen, ScreenPosition position, uint16_t attributeWord,
             std::string_view text);
void clearWindow(Screen& screen, uint16_t attribute, ScreenPosition topLeft,
                 ScreenPosition bottomRight);
void placeCursor(Screen& screen, uint16_t startLine, ScreenPosition position);
// The bell on the screen's terminal, counted.
void soundBell(Screen& screen);
// After the terminal changed size: takes its new size and draws the window's
// rows whole from the grid, with the cursor, as far as they fit. Each
// operation above does this first; a key wait calls it when woken.
void followTerminalSize(Screen& screen);

// The run is done with the window and has put the cursor where the shell
// goes on: lines written from here (messages on standard error) follow it,
// and the restore at the end of the run leaves the cursor where they end.
void releaseCursor(Screen& screen);

// Attaches the terminal of standard output or input (/dev/tty when either is
// redirected), if there is one, and tells the services how to restore it. A
// terminal whose TERM is dumb, empty or unset gets no escape sequences.
void attachTerminal(Screen& screen);

}  // namespace telvorin
