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

#include <iconv.h>

#include <algorithm>
#include <cctype>

namespace telvorin {
namespace {

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr char kPlainReplacement = '?';

bool isLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool isTrailByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}
bool isHalfWidthKana(uint8_t byte) {
  return byte >= 0xA1 && byte <= 0xDF;
}

// The converter from CP932 to a terminal's set. EUC-JP-MS is EUC-JP with
// Microsoft's forms of the wave dash family, which CP932 gives (plain EUC-JP
// would turn them into other characters), and with a code for every CP932
// character.
iconv_t converterTo(TerminalCharset charset) {
  static const iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
  static const iconv_t toEucJp = iconv_open("EUC-JP-MS", "CP932");
  return charset == TerminalCharset::eucJp ? toEucJp : toUtf8;
}

// One Shift-JIS character in the terminal's set; empty when it has no form
// there.
std::string convertCharacter(std::string_view character, TerminalCharset charset) {
  const iconv_t converter = converterTo(charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char input[2];
  char output[8];
  std::copy(character.begin(), character.end(), input);
  char* in = input;
  char* out = output;
  size_t inLeft = character.size();
  size_t outLeft = sizeof output;
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return {};
  }
  return std::string(output, out);
}

std::string_view replacementFor(TerminalCharset charset) {
  return charset == TerminalCharset::utf8 ? kUtf8Replacement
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
    if (terminal.charset == TerminalCharset::utf8) {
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
    if (terminal.charset == TerminalCharset::shiftJis) {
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
    if (index + 1 < kScreenColumns && isLeadByte(row[index].byte) &&
        isTrailByte(row[index + 1].byte)) {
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

std::string convertForTerminal(std::string_view text, TerminalCharset charset) {
  if (charset == TerminalCharset::shiftJis) return std::string(text);
  std::string out;
  for (size_t index = 0; index < text.size();) {
    const uint8_t byte = text[index];
    const bool pair = index + 1 < text.size() && isLeadByte(byte) && isTrailByte(text[index + 1]);
    const size_t length = pair ? 2 : 1;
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
