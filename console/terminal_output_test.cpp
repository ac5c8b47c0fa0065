/*
 * Pins down the exact bytes that colours, cursor moves, text conversion and row redraws send to a
 * terminal. The tests share no state: each calls the pure functions with a terminal described by
 * value and compares whole strings, so an extra escape sequence fails as surely as a missing one.
 * The row tests build their grid rows with one helper from Shift-JIS bytes. They then go from the
 * width of single characters to the redraw of a changed span, and last to what a small terminal
 * cuts off.
 */
#include "console/terminal_output.h"

#include <gtest/gtest.h>

namespace telvorin {
namespace {

// PC attributes and SGR number red and blue the other way round: 0x01 is blue, 34, and 0x04 is
// red, 31. Bit 3 of the foreground picks the bright 90s. In 0xE4 the top bit is dropped, so
// background 6 gives 43 and foreground 4 gives 31.
TEST(TerminalOutputTest, AttributesBecomeColours) {
  const std::pair<uint8_t, std::string> cases[] = {
      {0x07, "\x1b[0;37m"}, {0x02, "\x1b[0;32m"},    {0x03, "\x1b[0;36m"},
      {0x0C, "\x1b[0;91m"}, {0x0E, "\x1b[0;93m"},    {0x0F, "\x1b[0;97m"},
      {0x01, "\x1b[0;34m"}, {0x1F, "\x1b[0;97;44m"}, {0xE4, "\x1b[0;31;43m"},
  };
  for (const auto& [attribute, bytes] : cases) {
    EXPECT_EQ(attributeColours(attribute), bytes) << int(attribute);
  }
}

TEST(TerminalOutputTest, CursorShapesAndPlaces) {
  EXPECT_EQ(cursorShapeBytes(kCursorHidden), "\x1b[?25l");
  EXPECT_EQ(cursorShapeBytes(kCursorUnderline), "\x1b[?25h\x1b[4 q");
  EXPECT_EQ(cursorShapeBytes(kCursorTall), "\x1b[?25h\x1b[2 q");
  // Ten rows show rows 7 to 16 of the screen.
  const TerminalOutput small{3, LocaleCharset::utf8, 10, 40};
  // With 10 rows the shift is 16 - 10 = 6, so row 14 lands on 8, and column 50 is held at 40. Row
  // 1 would land on -5 and is held at 1.
  EXPECT_EQ(cursorMoveBytes(small, 14, 50), "\x1b[8;40H");
  EXPECT_EQ(cursorMoveBytes(small, 9, 1), "\x1b[3;1H");
  EXPECT_EQ(cursorMoveBytes(small, 1, 1), "\x1b[1;1H");
  EXPECT_EQ(cursorMoveBytes(TerminalOutput{}, 16, 1), "\x1b[16;1H");
  EXPECT_EQ(cursorMoveBytes(TerminalOutput{}, 20, 1), "\x1b[20;1H");
  EXPECT_EQ(terminalRestoreBytes(TerminalOutput{}), "\x1b[16;1H\x1b[0m\x1b[?25h\x1b[0 q");
  EXPECT_EQ(terminalRestoreBytes(small), "\x1b[10;1H\x1b[0m\x1b[?25h\x1b[0 q");
}

TEST(TerminalOutputTest, TextsOutsideTheGridAreConvertedForTheTerminalsSet) {
  const struct {
    std::string_view shiftJis;
    std::string_view utf8;
    std::string_view eucJp;
  } cases[] = {
      {"\tall\r\n", "\tall\r\n", "\tall\r\n"},
      {"\x8A\xAE\x97\xB9.", "完了.", "\xB4\xB0\xCE\xBB."},
      {"\xB1", "ｱ", "\x8E\xB1"},
      {"\x81\x60", "～", "\xA1\xC1"},                  // the wave dash as CP932 has it
      {"\x82", "\xEF\xBF\xBD", "?"},                   // a lead byte at the end
      {"\x82\x0A", "\xEF\xBF\xBD\n", "?\n"},           // a lead byte without its trail
      {"\x80\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD", "??"},  // no character at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convertForTerminal(c.shiftJis, LocaleCharset::utf8), c.utf8) << c.shiftJis;
    EXPECT_EQ(convertForTerminal(c.shiftJis, LocaleCharset::eucJp), c.eucJp) << c.shiftJis;
    // A Shift-JIS terminal gets even the malformed bytes unchanged, with no replacement.
    EXPECT_EQ(convertForTerminal(c.shiftJis, LocaleCharset::shiftJis), c.shiftJis);
  }
}

// The text may be at most kScreenColumns bytes long, since the array index is not checked.
ScreenRow rowOf(std::string_view bytes, uint8_t attribute = 0x07) {
  ScreenRow row;
  for (size_t index = 0; index < bytes.size(); ++index) {
    row[index] = Cell{static_cast<uint8_t>(bytes[index]), attribute};
  }
  return row;
}

TEST(TerminalOutputTest, DoubleByteCharactersTakeTwoCellsOrphansOne) {
  std::string bytes = "A\x8A\xAE\x81 \x82";
  bytes.resize(kScreenColumns - 1, ' ');
  // Index 3 is a lead byte before a space and index 5 one before the padding, so both are orphans
  // of width 1, as is this last one.
  bytes += '\x8A';  // a lead byte in the last column has no trail
  const auto widths = characterWidths(rowOf(bytes));
  EXPECT_EQ(widths[0], 1);
  EXPECT_EQ(widths[1], 2);
  EXPECT_EQ(widths[2], 0);
  EXPECT_EQ(widths[3], 1);
  EXPECT_EQ(widths[5], 1);
  EXPECT_EQ(widths[kScreenColumns - 1], 1);
}

TEST(TerminalOutputTest, RowChangesAsBytes) {
  const std::string colours = "\x1b[0;37m";
  const std::string kanji = "\xE5\xAE\x8C";  // U+5B8C in UTF-8
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    TerminalOutput terminal;
    std::string before;
    std::string after;
    int from;
    int to;
    std::string expected;
  };
  const TerminalOutput utf8{1, LocaleCharset::utf8, 25, 80};
  const TerminalOutput shiftJis{1, LocaleCharset::shiftJis, 25, 80};
  const TerminalOutput eucJp{1, LocaleCharset::eucJp, 25, 80};
  // Literals such as "\x8A\xAE" "A" are split because a hex escape would swallow the A as another
  // digit. The NUL is added as a std::string of its own because a literal turned into a string
  // ends at its first NUL.
  const Case cases[] = {
      {"ascii", utf8, "", "AB", 1, 2, colours + "\x1b[15;1HAB"},
      {"kanji placed before and after", utf8, "",
       "\x8A\xAE"
       "A",
       1, 3, colours + "\x1b[15;1H" + kanji + "\x1b[15;3HA"},
      {"shift-jis terminal takes the bytes", shiftJis, "",
       "\x8A\xAE"
       "A",
       1, 3, colours + "\x1b[15;1H\x8A\xAE\x1b[15;3HA"},
      {"half-width katakana", utf8, "", "\xB1", 1, 1, colours + "\x1b[15;1H\xEF\xBD\xB1"},
      {"orphans and controls one replacement each, NUL blank", utf8, "",
       "\x81 \x01"
       "B" +
           std::string(1, '\0'),
       1, 5,
       colours + "\x1b[15;1H" + replacement + "\x1b[15;2H \x1b[15;3H" + replacement +
           "\x1b[15;4HB "},
      {"euc-jp terminal gets the character converted", eucJp, "",
       "\x8A\xAE"
       "A",
       1, 3, colours + "\x1b[15;1H\xB4\xB0\x1b[15;3HA"},
      {"orphans on a shift-jis terminal", shiftJis, "", "\x81 \xFF", 1, 3,
       colours + "\x1b[15;1H? ?"},
      {"orphans on an euc-jp terminal", eucJp, "", "\x81 \xFF", 1, 3, colours + "\x1b[15;1H? ?"},
      {"a split character is redrawn whole", utf8, "\x8A\xAE", "\x8A ", 2, 2,
       colours + "\x1b[15;1H" + replacement + "\x1b[15;2H "},
      {"a joined character is drawn whole", utf8, "\x8A ", "\x8A\xAE", 2, 2,
       colours + "\x1b[15;1H" + kanji},
      {"re-pairing runs on to where both agree", utf8, "\x81\x81\x81\x81 ", "A\x81\x81\x81 ", 1, 1,
       colours + "\x1b[15;1HA\x1b[15;2H\xEF\xBC\x9D\x1b[15;4H" + replacement},
  };
  // Columns count from 1. In the re-pairing case the old row pairs columns 1-2 and 3-4, the new
  // one has A, a pair at 2-3 and an orphan at 4. A change in column 1 alone therefore redraws up
  // to column 4, where both rows end a character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    appendRowChange(out, c.terminal, 15, rowOf(c.before), rowOf(c.after), c.from, c.to);
    EXPECT_EQ(out, c.expected);
  }
}

// Rows 9 to 16 on the last 8 rows of a terminal of 8 to 15; on one of fewer,
// as many of the last of them as fit.
TEST(TerminalOutputTest, DrawingStopsAtTheTerminalsEdges) {
  const TerminalOutput small{1, LocaleCharset::utf8, 12, 3};
  std::string out;
  // The shift is 16 - 12 = 4, so row 14 is drawn on 10, and D falls outside the 3 columns.
  appendRowChange(out, small, 14, rowOf(""), rowOf("ABCD"), 1, 4);
  EXPECT_EQ(out, "\x1b[0;37m\x1b[10;1HABC");
  out.clear();
  // The character needs columns 3 and 4 and only 3 exists: half of it cannot be drawn, so not even
  // the colours are sent.
  appendRowChange(out, small, 14, rowOf(""), rowOf("AB\x8A\xAE"), 3, 4);
  EXPECT_EQ(out, "");
  out.clear();
  // Row 4 would land on 0, above the terminal.
  appendRowChange(out, small, 4, rowOf(""), rowOf("AB"), 1, 2);
  EXPECT_EQ(out, "");
  out.clear();
  appendRowChange(out, TerminalOutput{1, LocaleCharset::utf8, 6, 40}, 10, rowOf(""), rowOf("AB"), 1,
                  2);
  EXPECT_EQ(out, "");
  out.clear();
  // Row 17 would land on 15, below the last of 14 rows. Unlike a cursor move, a row outside the
  // terminal is dropped and not held at the edge.
  appendRowChange(out, TerminalOutput{1, LocaleCharset::utf8, 14, 40}, 17, rowOf(""), rowOf("AB"),
                  1, 2);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace telvorin
