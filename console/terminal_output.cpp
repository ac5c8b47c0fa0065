// Terminal bytes of the screen grid:
//   colours        ESC [ 0 ; fg [ ; bg ] m   fg 30-37 or 90-97, bg 40-47 (none on black)
//   cursor place   ESC [ row ; column H      1-based, kept inside the terminal
//   cursor shown   ESC [ ? 25 h, then ESC [ 4 SP q (underline) or ESC [ 2 SP q (block)
//   cursor hidden  ESC [ ? 25 l
//   restore        ESC [ 16 ; 1 H  ESC [ 0 m  ESC [ ? 25 h  ESC [ 0 SP q
// A terminal of fewer than 16 rows shows screen rows 17 - rows to 16: row 16
// is always its last.
// Text is Shift-JIS, one cell per byte. A UTF-8 or EUC-JP terminal gets each
// character converted from CP932; a Shift-JIS terminal gets the bytes as they
// are. A byte that is no character, or a character the terminal's set lacks,
// shows as one replacement per cell (U+FFFD on UTF-8, else '?'), NUL as a
// blank. Terminals disagree on how wide some glyphs are, so the
// cursor is placed before every non-ASCII glyph and after it.
#include "console/terminal_output.h"

#include <algorithm>
#include <cctype>

#include "services/charset_converters.h"
#include "services/shift_jis.h"
#include "services/utf8_form.h"

namespace telvorin {
namespace {

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr char kPlainReplacement = '?';

// One Shift-JIS character in the terminal's set; empty when it has no form
// there.
std::string convertCharacter(std::string_view character, LocaleCharset charset) {
  if (charset != LocaleCharset::eucJp) return std::string(utf8OfCode(character));
  char output[8];
  const Converted converted =
      convertBytes(Conversion::cp932ToEucJp, character, output, sizeof output);
  return converted.whole ? std::string(output, converted.written) : std::string();
}

std::string_view replacementFor(LocaleCharset charset) {
  return charset == LocaleCharset::utf8 ? kUtf8Replacement
                                        : std::string_view(&kPlainReplacement, 1);
}

// Rows of the screen above the terminal's top: a terminal of fewer rows than
// the window's last shows the window on its last rows.
int rowsAbove(const TerminalOutput& terminal) {
  return std::max(0, kWindowLastRow - terminal.rows);
}

struct RowDrawing {
  std::string& out;
  const TerminalOutput& terminal;
  int row;
  bool cursorKnown = false;  // whether the terminal cursor stands where the next glyph goes
  int colours = -1;

  void appendCharacter(int column, const ScreenRow& cells, int width) {
    const Cell& cell = cells[column - 1];
    if (cell.attribute != colours) {
      out += attributeColours(cell.attribute);
      colours = cell.attribute;
    }
    if (width == 2) {
      appendDouble(column, cell.byte, cells[column].byte);
    } else {
      appendSingle(column, cell.byte);
    }
  }

  void appendAscii(int column, char byte) {
    if (!cursorKnown) out += cursorMoveBytes(terminal, row, column);
    out += byte;
    cursorKnown = true;
  }
  void appendGlyph(int column, std::string_view glyph) {
    out += cursorMoveBytes(terminal, row, column);
    out += glyph;
    cursorKnown = false;
  }
  void appendReplacement(int column) {
    if (terminal.charset == LocaleCharset::utf8) {
      appendGlyph(column, kUtf8Replacement);
    } else {
      appendAscii(column, kPlainReplacement);
    }
  }
  void appendSingle(int column, uint8_t byte) {
    if (byte == 0) {
      appendAscii(column, ' ');
    } else if (byte >= 0x20 && byte <= 0x7E) {
      appendAscii(column, static_cast<char>(byte));
    } else if (isHalfWidthKana(byte)) {
      const std::string_view bytes(reinterpret_cast<const char*>(&byte), 1);
      appendConverted(column, bytes, 1);
    } else {
      appendReplacement(column);
    }
  }
  void appendDouble(int column, uint8_t lead, uint8_t trail) {
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    appendConverted(column, std::string_view(bytes, 2), 2);
  }
  void appendConverted(int column, std::string_view bytes, int cells) {
    if (terminal.charset == LocaleCharset::shiftJis) {
      appendGlyph(column, bytes);
      return;
    }
    const std::string glyph = convertCharacter(bytes, terminal.charset);
    if (!glyph.empty()) {
      appendGlyph(column, glyph);
      return;
    }
    for (int cell = 0; cell < cells; ++cell) appendReplacement(column + cell);
  }
};

}  // namespace

std::string attributeColours(uint8_t attribute) {
  static constexpr int kAnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string bytes = "\x1b[0;";
  bytes += std::to_string((foreground & 0x08 ? 90 : 30) + kAnsiOfPcColour[foreground & 0x07]);
  if (background != 0) bytes += ";" + std::to_string(40 + kAnsiOfPcColour[background]);
  bytes += 'm';
  return bytes;
}

std::string cursorMoveBytes(const TerminalOutput& terminal, int row, int column) {
  const int lastRow = std::max(1, std::min(kScreenRows, terminal.rows));
  const int lastColumn = std::max(1, std::min(kScreenColumns, terminal.columns));
  return "\x1b[" + std::to_string(std::clamp(row - rowsAbove(terminal), 1, lastRow)) + ";" +
         std::to_string(std::clamp(column, 1, lastColumn)) + "H";
}

std::string cursorShapeBytes(uint8_t startLine) {
  if (startLine & kCursorHidden) return "\x1b[?25l";
  return startLine < kCursorUnderline ? "\x1b[?25h\x1b[2 q" : "\x1b[?25h\x1b[4 q";
}

std::string terminalResetBytes() {
  return "\x1b[0m\x1b[?25h\x1b[0 q";
}

std::string terminalRestoreBytes(const TerminalOutput& terminal) {
  return cursorMoveBytes(terminal, kWindowLastRow, 1) + terminalResetBytes();
}

std::array<uint8_t, kScreenColumns> characterWidths(const ScreenRow& row) {
  std::array<uint8_t, kScreenColumns> widths{};
  for (int index = 0; index < kScreenColumns;) {
    if (index + 1 < kScreenColumns && isShiftJisLeadByte(row[index].byte) &&
        isShiftJisTrailByte(row[index + 1].byte)) {
      widths[index] = 2;
      widths[index + 1] = 0;
      index += 2;
    } else {
      widths[index++] = 1;
    }
  }
  return widths;
}

void appendRowChange(std::string& out, const TerminalOutput& terminal, int row,
                     const ScreenRow& before, const ScreenRow& after, int from, int to) {
  const int terminalRow = row - rowsAbove(terminal);
  if (terminalRow < 1 || terminalRow > std::min(kScreenRows, terminal.rows)) return;
  from = std::max(from, 1);
  to = std::min(to, kScreenColumns);
  if (from > to) return;
  const auto widthsBefore = characterWidths(before);
  const auto widthsAfter = characterWidths(after);
  const auto isSecondCell = [&](int column) {
    return widthsBefore[column - 1] == 0 || widthsAfter[column - 1] == 0;
  };
  while (from > 1 && isSecondCell(from)) --from;
  while (to < kScreenColumns && isSecondCell(to + 1)) ++to;

  RowDrawing drawing{out, terminal, row};
  const int lastColumn = std::min(kScreenColumns, terminal.columns);
  for (int column = from; column <= to;) {
    const int width = widthsAfter[column - 1];
    if (column + width - 1 > lastColumn) break;
    drawing.appendCharacter(column, after, width);
    column += width;
  }
}

std::string convertForTerminal(std::string_view text, LocaleCharset charset) {
  if (charset == LocaleCharset::shiftJis) return std::string(text);
  std::string out;
  for (size_t index = 0; index < text.size();) {
    const uint8_t byte = text[index];
    const size_t length = shiftJisPairLength(text, index);
    const bool pair = length == 2;
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const std::string glyph = pair || isHalfWidthKana(byte)
                                             ? convertCharacter(text.substr(index, length), charset)
                                             : "";
               !glyph.empty()) {
      out += glyph;
    } else {
      for (size_t cell = 0; cell < length; ++cell) out += replacementFor(charset);
    }
    index += length;
  }
  return out;
}

}  // namespace telvorin
