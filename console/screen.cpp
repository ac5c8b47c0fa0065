#include "console/screen.h"

#include <algorithm>

#include "console/terminal.h"
#include "console/terminal_output.h"
#include "services/locale_charset.h"
#include "services/system.h"

namespace telvorin {
namespace {

bool isCursorVisible(const Screen& screen) {
  return !(screen.cursorStartLine & kCursorHidden);
}

bool drawsOnTerminal(const Screen& screen) {
  return screen.terminal.fd >= 0 && screen.terminal.escapes && !screen.terminal.tooSmall;
}

bool takesPlainLines(const Screen& screen) {
  return screen.terminal.fd >= 0 && !screen.terminal.escapes;
}

constexpr std::string_view kPlainLineEnd = "\r\n";

// A row's bytes without its trailing blanks; a NUL shows as a blank.
std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.cells[row - 1]) text += cell.byte == 0 ? ' ' : cell.byte;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void writePlain(const Screen& screen, std::string_view bytes) {
  const std::string out = convertForTerminal(bytes, screen.terminal.charset);
  systemWrite(screen.terminal.fd, out.data(), out.size());
}

// The columns of one row that an operation wrote; empty when from > to. The
// terminal gets only those, widened to whole characters.
struct ColumnSpan {
  int from = kScreenColumns + 1;
  int to = 0;
};

// The columns from..to of the row that lie on the screen: cells off it are
// simply not written.
ColumnSpan onScreen(int row, int from, int to) {
  if (row < 1 || row > kScreenRows) return {};
  return {std::max(from, 1), std::min(to, kScreenColumns)};
}

void widenSpan(ColumnSpan& span, const ColumnSpan& more) {
  if (more.from > more.to) return;
  span.from = std::min(span.from, more.from);
  span.to = std::max(span.to, more.to);
}

[[gnu::always_inline]] inline ColumnSpan putText(Screen& screen, int row, int column,
                                                 std::string_view text, uint8_t attribute) {
  const ColumnSpan span = onScreen(row, column, column + static_cast<int>(text.size()) - 1);
  if (span.from > span.to) return span;
  Cell* const cells = &screen.cells[row - 1][span.from - 1];
  const char* const bytes = text.data() + (span.from - column);
  const int count = span.to - span.from + 1;
  for (int n = 0; n < count; ++n) cells[n] = Cell{static_cast<uint8_t>(bytes[n]), attribute};
  return span;
}

ColumnSpan blankCells(Screen& screen, int row, int from, int to, uint8_t attribute) {
  const ColumnSpan span = onScreen(row, from, to);
  for (int at = span.from; at <= span.to; ++at) {
    screen.cells[row - 1][at - 1] = Cell{' ', attribute};
  }
  return span;
}

// The text at the place, in a field of the width blanked first unless the
// text fills it (a text cut to the width already).
ColumnSpan writeField(Screen& screen, int row, int column, std::string_view text, size_t width,
                      uint8_t attribute) {
  ColumnSpan span;
  if (width > text.size()) {
    span = blankCells(screen, row, column, column + static_cast<int>(width) - 1, attribute);
  }
  widenSpan(span, putText(screen, row, column, text, attribute));
  return span;
}

ScreenRow rowBefore(const Screen& screen, int row) {
  return row >= 1 && row <= kScreenRows ? screen.cells[row - 1] : ScreenRow{};
}

void appendSpan(std::string& out, const Screen& screen, int row, const ScreenRow& before,
                const ColumnSpan& span) {
  if (span.from > span.to || !drawsOnTerminal(screen)) return;
  appendRowChange(out, screen.terminal, row, before, screen.cells[row - 1], span.from, span.to);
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

// writeField, and the change sent to the terminal, after the terminal's
// size is followed; out of line, so that printAt without a terminal keeps
// no copy of the row.
[[gnu::noinline]] void drawField(Screen& screen, int row, int column, std::string_view text,
                                 size_t width, uint8_t attribute) {
  followTerminalSize(screen);
  const ScreenRow before = rowBefore(screen, row);
  const ColumnSpan span = writeField(screen, row, column, text, width, attribute);
  std::string drawing;
  appendSpan(drawing, screen, row, before, span);
  sendDrawing(screen, drawing);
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

}  // namespace

void printAt(Screen& screen, ScreenPosition position, uint16_t attributeWord,
             std::string_view text) {
  const bool atCursor = position == kAtCursor;
  const int row = atCursor ? screen.cursorRow : position.row;
  const int column = atCursor ? screen.cursorColumn : position.column;
  const uint8_t attribute = attributeOf(attributeWord);
  const size_t width = fieldWidthOf(attributeWord);
  if (width > 0 && text.size() >= width) text = text.substr(0, width);
  if (atCursor) screen.cursorColumn = column + static_cast<int>(text.size());
  if (drawsOnTerminal(screen)) {
    drawField(screen, row, column, text, width, attribute);
    return;
  }
  // Without a terminal the row as it was is not needed: the progress figures
  // are written thousands of times.
  if (width > text.size()) {
    writeField(screen, row, column, text, width, attribute);
    return;
  }
  putText(screen, row, column, text, attribute);
}

void clearWindow(Screen& screen, uint16_t attribute, ScreenPosition topLeft,
                 ScreenPosition bottomRight) {
  followTerminalSize(screen);
  std::string drawing;
  for (int row = topLeft.row; row <= bottomRight.row; ++row) {
    const ScreenRow before = rowBefore(screen, row);
    const ColumnSpan span =
        blankCells(screen, row, topLeft.column, bottomRight.column, attributeOf(attribute));
    appendSpan(drawing, screen, row, before, span);
  }
  sendDrawing(screen, drawing);
}

void placeCursor(Screen& screen, uint16_t startLine, ScreenPosition position) {
  followTerminalSize(screen);
  screen.cursorRow = position.row;
  screen.cursorColumn = position.column;
  screen.cursorStartLine = startLine & 0xFF;
  if (!drawsOnTerminal(screen)) return;
  const std::string out = cursorMoveBytes(screen.terminal, screen.cursorRow, screen.cursorColumn) +
                          cursorShapeBytes(screen.cursorStartLine);
  systemWrite(screen.terminal.fd, out.data(), out.size());
}

void soundBell(Screen& screen) {
  ++screen.bellCount;
  soundBell(screen.terminal.fd);
}

// A terminal that cannot tell its size keeps the one last known.
void followTerminalSize(Screen& screen) {
  if (!systemTakeResize() || !drawsOnTerminal(screen)) return;
  TerminalOutput& terminal = screen.terminal;
  terminalSize(terminal.fd, terminal.rows, terminal.columns);
  setTerminalRestore(terminal.fd, terminalRestoreBytes(terminal));
  repaintWindow(screen);
}

void writePlainRows(Screen& screen, int first, int last) {
  if (!takesPlainLines(screen)) return;
  std::string lines;
  for (int row = first; row <= last; ++row) {
    lines += rowText(screen, row);
    lines += kPlainLineEnd;
  }
  writePlain(screen, lines);
}

void followPlainRow(Screen& screen, int row) {
  if (!takesPlainLines(screen)) return;
  PlainLine& line = screen.plainLine;
  const std::string text = rowText(screen, row);
  if (line.open && text.starts_with(line.text)) {
    writePlain(screen, std::string_view(text).substr(line.text.size()));
  } else if (line.open || !text.empty()) {
    writePlain(screen, line.open ? std::string(kPlainLineEnd) + text : text);
    line.open = true;
  }
  line.text = text;
}

void endPlainRow(Screen& screen) {
  PlainLine& line = screen.plainLine;
  if (line.open) writePlain(screen, kPlainLineEnd);
  line = PlainLine{};
}

void releaseCursor(Screen& screen) {
  if (drawsOnTerminal(screen)) setTerminalRestore(screen.terminal.fd, terminalResetBytes());
}

// Resizes are caught before the size is read, so that none falls between.
void attachTerminal(Screen& screen) {
  TerminalOutput& terminal = screen.terminal;
  terminal.fd = openDrawingTerminal();
  if (terminal.fd < 0) return;
  terminal.charset = localeCharset();
  terminal.escapes = takesEscapes();
  if (!terminal.escapes) return;
  systemCatchResize();
  terminalSize(terminal.fd, terminal.rows, terminal.columns);
  // The run will not draw there: the shell's line stays where it is.
  terminal.tooSmall =
      terminal.rows < kLeastTerminalRows || terminal.columns < kLeastTerminalColumns;
  if (terminal.tooSmall) return;
  setTerminalRestore(terminal.fd, terminalRestoreBytes(terminal));
}

}  // namespace telvorin
