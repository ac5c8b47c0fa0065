#include "console/screen.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>

#include "console/terminal_output.h"
#include "services/run_end.h"
#include "services/system.h"

namespace telvorin {
namespace {

constexpr char kBell = 0x07;

bool isCursorVisible(const Screen& screen) {
  return !(screen.cursorStartLine & kCursorHidden);
}

bool drawsOnTerminal(const Screen& screen) {
  return screen.terminal.fd >= 0 && screen.terminal.escapes;
}

// The cells of one row that an operation writes, with the row as it was, so
// that the terminal gets only the changed span, widened to whole characters.
struct RowEdit {
  int row;
  ScreenRow before;
  int from = kScreenColumns + 1;
  int to = 0;
};

RowEdit beginRowEdit(const Screen& screen, int row) {
  // Copied straight in: a row built first and then overwritten costs more
  // than the few cells a progress figure changes.
  return {row, row >= 1 && row <= kScreenRows ? screen.cells[row - 1] : ScreenRow{}};
}

// Cells off the screen are simply not written.
void putCell(Screen& screen, RowEdit& edit, int column, uint8_t byte, uint8_t attribute) {
  if (edit.row < 1 || edit.row > kScreenRows || column < 1 || column > kScreenColumns) return;
  screen.cells[edit.row - 1][column - 1] = Cell{byte, attribute};
  edit.from = std::min(edit.from, column);
  edit.to = std::max(edit.to, column);
}

void putText(Screen& screen, RowEdit& edit, int column, std::string_view text, uint8_t attribute) {
  for (size_t offset = 0; offset < text.size(); ++offset) {
    putCell(screen, edit, column + static_cast<int>(offset), static_cast<uint8_t>(text[offset]),
            attribute);
  }
}

void blankCells(Screen& screen, RowEdit& edit, int from, int to, uint8_t attribute) {
  for (int column = from; column <= to; ++column) putCell(screen, edit, column, ' ', attribute);
}

void appendEdit(std::string& out, const Screen& screen, const RowEdit& edit) {
  if (edit.from > edit.to || !drawsOnTerminal(screen)) return;
  appendRowChange(out, screen.terminal, edit.row, edit.before, screen.cells[edit.row - 1],
                  edit.from, edit.to);
}

// Drawing moves the terminal's cursor; it is hidden meanwhile and put back
// where the screen has it.
void sendDrawing(const Screen& screen, const std::string& drawing) {
  if (!drawsOnTerminal(screen) || drawing.empty()) return;
  std::string out;
  if (isCursorVisible(screen)) out += cursorShapeBytes(kCursorHidden);
  out += drawing;
  out += cursorMoveBytes(screen.terminal, screen.cursorRow, screen.cursorColumn);
  if (isCursorVisible(screen)) out += cursorShapeBytes(screen.cursorStartLine);
  systemWrite(screen.terminal.fd, out.data(), out.size());
}

// The terminal may have dropped, wrapped or moved any of it.
void repaintWindow(const Screen& screen) {
  std::string drawing;
  for (int row = kWindowFirstRow; row <= kWindowLastRow; ++row) {
    const ScreenRow& cells = screen.cells[row - 1];
    appendRowChange(drawing, screen.terminal, row, cells, cells, 1, kScreenColumns);
  }
  sendDrawing(screen, drawing);
}

bool takesEscapes() {
  const char* name = std::getenv("TERM");
  return name != nullptr && *name != '\0' && std::string_view(name) != "dumb";
}

int openTerminal() {
  const bool input = inputIsTerminal();
  const bool output = outputIsTerminal();
  if (input && output) return 1;
  if (!input && !output) return -1;
  const int fd = systemOpen("/dev/tty", O_WRONLY | O_NOCTTY);
  if (fd >= 0) return fd;
  return output ? 1 : -1;
}

}  // namespace

bool isUtf8Locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return localeWantsUtf8(value);
  }
  return true;
}

const Cell& cellAt(const Screen& screen, int row, int column) {
  return screen.cells[row - 1][column - 1];
}

std::string rowText(const Screen& screen, int row, int from, int count) {
  std::string text;
  for (int column = from; column < from + count && column <= kScreenColumns; ++column) {
    text += static_cast<char>(cellAt(screen, row, column).byte);
  }
  return text;
}

void printAt(Screen& screen, uint16_t position, uint16_t attributeWord, std::string_view text) {
  followTerminalSize(screen);
  const bool atCursor = position == 0;
  const int row = atCursor ? screen.cursorRow : position >> 8;
  const int column = atCursor ? screen.cursorColumn : position & 0xFF;
  const uint8_t attribute = attributeWord & 0xFF;
  const size_t width = attributeWord >> 8;
  RowEdit edit = beginRowEdit(screen, row);
  if (width > 0 && text.size() >= width) {
    text = text.substr(0, width);
  } else if (width > 0) {
    blankCells(screen, edit, column, column + static_cast<int>(width) - 1, attribute);
  }
  putText(screen, edit, column, text, attribute);
  if (atCursor) screen.cursorColumn = column + static_cast<int>(text.size());
  std::string drawing;
  appendEdit(drawing, screen, edit);
  sendDrawing(screen, drawing);
}

void clearWindow(Screen& screen, uint16_t attribute, uint16_t topLeft, uint16_t bottomRight) {
  followTerminalSize(screen);
  std::string drawing;
  for (int row = topLeft >> 8; row <= bottomRight >> 8; ++row) {
    RowEdit edit = beginRowEdit(screen, row);
    blankCells(screen, edit, topLeft & 0xFF, bottomRight & 0xFF, attribute & 0xFF);
    appendEdit(drawing, screen, edit);
  }
  sendDrawing(screen, drawing);
}

void placeCursor(Screen& screen, uint16_t startLine, uint16_t position) {
  followTerminalSize(screen);
  screen.cursorRow = position >> 8;
  screen.cursorColumn = position & 0xFF;
  screen.cursorStartLine = startLine & 0xFF;
  if (!drawsOnTerminal(screen)) return;
  const std::string out = cursorMoveBytes(screen.terminal, screen.cursorRow, screen.cursorColumn) +
                          cursorShapeBytes(screen.cursorStartLine);
  systemWrite(screen.terminal.fd, out.data(), out.size());
}

void soundBell(Screen& screen) {
  ++screen.bellCount;
  if (screen.terminal.fd >= 0) systemWrite(screen.terminal.fd, &kBell, 1);
}

// A terminal that cannot tell its size keeps the one last known.
void followTerminalSize(Screen& screen) {
  if (!systemTakeResize() || !drawsOnTerminal(screen)) return;
  TerminalOutput& terminal = screen.terminal;
  terminalSize(terminal.fd, terminal.rows, terminal.columns);
  setTerminalRestore(terminal.fd, terminalRestoreBytes(terminal));
  repaintWindow(screen);
}

void releaseCursor(Screen& screen) {
  if (drawsOnTerminal(screen)) setTerminalRestore(screen.terminal.fd, terminalResetBytes());
}

// Resizes are caught before the size is read, so that none falls between.
void attachTerminal(Screen& screen) {
  TerminalOutput& terminal = screen.terminal;
  terminal.fd = openTerminal();
  if (terminal.fd < 0) return;
  terminal.escapes = takesEscapes();
  if (!terminal.escapes) return;
  terminal.utf8 = isUtf8Locale();
  systemCatchResize();
  terminalSize(terminal.fd, terminal.rows, terminal.columns);
  setTerminalRestore(terminal.fd, terminalRestoreBytes(terminal));
}

}  // namespace telvorin
