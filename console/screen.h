// The screen: a grid of cells that is the truth, and the cursor. printAt,
// clearWindow and placeCursor change the grid; when a terminal is attached
// each operation also sends the matching bytes to it in one write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/locale_charset.h"

namespace telvorin {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// The rows the program draws on; the rest of the terminal keeps the shell's
// lines. The run ends with the cursor at the start of the last row.
inline constexpr int kWindowFirstRow = 9;
inline constexpr int kWindowLastRow = 16;
// The least terminal that shows the prompts: the window's rows, and the
// columns that hold the start of each prompt line and the edit field.
inline constexpr int kLeastTerminalRows = kWindowLastRow - kWindowFirstRow + 1;
inline constexpr int kLeastTerminalColumns = 40;

// A place on the screen, row and column from 1; kAtCursor, where the cursor is.
struct ScreenPosition {
  int row = 0;
  int column = 0;
  bool operator==(const ScreenPosition&) const = default;
};
inline constexpr ScreenPosition kAtCursor{};
// Text attribute in the low byte, field width in the high byte (0 = none),
// and the two taken back apart.
constexpr uint16_t attributeWord(int attribute, int width = 0) {
  return static_cast<uint16_t>(width << 8 | attribute);
}
constexpr uint8_t attributeOf(uint16_t attributeWord) {
  return static_cast<uint8_t>(attributeWord & 0xFF);
}
constexpr int fieldWidthOf(uint16_t attributeWord) {
  return attributeWord >> 8;
}

inline constexpr uint8_t kCursorUnderline = 6;
inline constexpr uint8_t kCursorTall = 3;
inline constexpr uint8_t kCursorHidden = 32;

struct Cell {
  uint8_t byte = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// Where drawing goes; fd -1 keeps the screen in memory only.
struct TerminalOutput {
  int fd = -1;
  // The character set the terminal shows (never other); the screen's texts
  // are Shift-JIS.
  LocaleCharset charset = LocaleCharset::utf8;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  // false for a terminal without cursor control: it gets the bell and the
  // plain lines only
  bool escapes = true;
  // A terminal too small for the prompts is not drawn on: it gets the bell
  // only, and a run that would ask a question ends instead.
  bool tooSmall = false;
};

// What a terminal without cursor control has been given of the row it
// follows (the edit field): the row's text so far, on a line still open.
struct PlainLine {
  std::string text;
  bool open = false;
};

struct Screen {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};  // [row - 1][column - 1]
  int cursorRow = 1;
  int cursorColumn = 1;
  uint8_t cursorStartLine = kCursorUnderline;
  int bellCount = 0;
  TerminalOutput terminal;
  PlainLine plainLine;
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
// terminal whose TERM is dumb, empty or unset gets no escape sequences. One
// that takes them and is smaller than kLeastTerminalColumns by
// kLeastTerminalRows is marked tooSmall and left as it is.
void attachTerminal(Screen& screen);

// A terminal without cursor control is not drawn on; what must be read is
// written to it as plain lines instead, each a row's text without its
// trailing blanks, in the terminal's character set. On any other terminal
// these do nothing.
// Rows first to last, a line each.
void writePlainRows(Screen& screen, int first, int last);
// Keeps a line up with a row that changes: what the row gained at its end
// is written on, any other change starts a new line with the whole row.
void followPlainRow(Screen& screen, int row);
// Ends the line that followPlainRow keeps, if one is open.
void endPlainRow(Screen& screen);

}  // namespace telvorin
