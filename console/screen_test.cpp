/*
 * Checks the screen on two levels. The first tests work on a Screen with no terminal and read back
 * its cells, attributes and cursor. The ScreenOutputTest ones attach the write end of a pipe as
 * the terminal, run an operation and compare the exact bytes that sent() drains from the read end.
 * Draining also marks the point from which the next comparison starts, so the order of sent()
 * calls matters. The terminal restore data is static and outlives each fixture, so tests that
 * leave something in it reset it at their end.
 */
#include "console/screen.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/terminal.h"
#include "console/terminal_output.h"
#include "services/system.h"
#include "tests/screen_text.h"

namespace telvorin {
namespace {

constexpr int kRow = 15;
// Differs from the attributes the PrintAtTest cases write, so an untouched cell can be told from a
// written one.
constexpr uint8_t kOldAttribute = 0x07;
// Two double-byte Shift-JIS characters. The grid holds one byte per cell, so they take four cells
// and leave 26 blanks in a field of 30.
const std::string kCompletionMark = "\x8A\xAE\x97\xB9";

// Row 15 full of 'x', the cursor at row 15, column 3.
Screen screenWithOldRow() {
  Screen screen;
  for (Cell& cell : screen.cells[kRow - 1]) cell = Cell{'x', kOldAttribute};
  screen.cursorRow = kRow;
  screen.cursorColumn = 3;
  return screen;
}

// One char per cell, so a run of attributes can be compared with a string of one repeated value.
std::string attributesOf(const Screen& screen, int row, int from, int count) {
  std::string attributes;
  for (int column = from; column < from + count; ++column) {
    attributes += static_cast<char>(cellAt(screen, row, column).attribute);
  }
  return attributes;
}

TEST(PrintAtTest, FieldsCutsAndCursorModes) {
  struct Case {
    const char* name;
    ScreenPosition position;
    uint16_t attributeWord;
    std::string text;
    std::string expected;  // columns 1 to 40 of the row afterwards
    // Both ends are included; a writtenTo below writtenFrom, as in 1 to 0, means that no column
    // changed.
    int writtenFrom;       // columns in the new attribute
    int writtenTo;
    // A given position leaves the cursor at 3. With kAtCursor it moves behind the text that was
    // written, not behind the field: "AB" in a field of 5 ends at 5, while "ABCDEFG", cut to five
    // characters, ends at 8.
    int cursorColumn;
  };
  const std::string digits40 = "0123456789012345678901234567890123456789";
  const std::string x10(10, 'x');
  const Case cases[] = {
      {"completion mark in a field", ScreenPosition{kRow, 1}, attributeWord(0x0E, 30),
       kCompletionMark, kCompletionMark + std::string(26, ' ') + x10, 1, 30, 3},
      {"text longer than the field is cut", ScreenPosition{kRow, 1}, attributeWord(0x03, 30),
       digits40, digits40.substr(0, 30) + x10, 1, 30, 3},
      {"text of the field's width, no blanking", ScreenPosition{kRow, 2}, attributeWord(0x03, 30),
       digits40.substr(0, 30), "x" + digits40.substr(0, 30) + std::string(9, 'x'), 2, 31, 3},
      {"empty text blanks the field", ScreenPosition{kRow, 1}, attributeWord(0x02, 30), "",
       std::string(30, ' ') + x10, 1, 30, 3},
      {"empty text without a field changes nothing", ScreenPosition{kRow, 1}, attributeWord(0x02),
       "", std::string(40, 'x'), 1, 0, 3},
      {"at the cursor, cursor behind the text", kAtCursor, attributeWord(0x0C), "AB",
       "xxAB" + std::string(36, 'x'), 3, 4, 5},
      {"at the cursor, cut text leaves it behind the field", kAtCursor, attributeWord(0x0C, 5),
       "ABCDEFG", "xxABCDE" + std::string(33, 'x'), 3, 7, 8},
      {"at the cursor, short text in a field", kAtCursor, attributeWord(0x0C, 5), "AB",
       "xxAB   " + std::string(33, 'x'), 3, 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen = screenWithOldRow();
    printAt(screen, c.position, c.attributeWord, c.text);
    EXPECT_EQ(rowText(screen, kRow, 1, 40), c.expected);
    for (int column = 1; column <= 40; ++column) {
      const bool written = column >= c.writtenFrom && column <= c.writtenTo;
      EXPECT_EQ(cellAt(screen, kRow, column).attribute,
                written ? (c.attributeWord & 0xFF) : kOldAttribute)
          << "column " << column;
    }
    EXPECT_EQ(screen.cursorRow, kRow);
    EXPECT_EQ(screen.cursorColumn, c.cursorColumn);
  }
}

TEST(PrintAtTest, CellsOffTheScreenAreNotWritten) {
  Screen screen = screenWithOldRow();
  // Columns 78 to 80 take ABC; DEF is dropped and must not wrap to row 16, which the last check
  // expects blank.
  printAt(screen, ScreenPosition{kRow, 78}, attributeWord(0x0E), "ABCDEF");
  printAt(screen, ScreenPosition{kScreenRows + 1, 1}, attributeWord(0x0E), "lost");
  // Not equal to kAtCursor, which has 0 in the column too.
  printAt(screen, ScreenPosition{0, 5}, attributeWord(0x0E), "lost");
  EXPECT_EQ(rowText(screen, kRow, 76, 5), "xxABC");
  EXPECT_EQ(rowText(screen, kRow + 1, 1, 80), std::string(80, ' '));
}

TEST(ClearWindowTest, BlanksExactlyTheRectangleAndKeepsTheCursor) {
  Screen screen;
  // Both the byte and the attribute differ from what clearWindow writes, so each cell shows
  // whether it was touched.
  for (auto& row : screen.cells) row.fill(Cell{'x', 0x0F});
  screen.cursorRow = 3;
  screen.cursorColumn = 4;
  clearWindow(screen, 0x07, ScreenPosition{9, 1}, ScreenPosition{16, 80});
  for (int row = 1; row <= kScreenRows; ++row) {
    const bool inside = row >= 9 && row <= 16;
    EXPECT_EQ(rowText(screen, row), std::string(80, inside ? ' ' : 'x')) << "row " << row;
    EXPECT_EQ(attributesOf(screen, row, 1, 80), std::string(80, inside ? 0x07 : 0x0F));
  }
  // Only the low byte of 0x1E02 counts, giving attribute 0x02, and column 200 is cut to 80:
  // columns 79 and 80 are blanked, 77 and 78 keep their x.
  clearWindow(screen, 0x1E02, ScreenPosition{1, 79}, ScreenPosition{2, 200});
  EXPECT_EQ(rowText(screen, 1, 77, 4), "xx  ");
  EXPECT_EQ(cellAt(screen, 2, 80).attribute, 0x02);
  EXPECT_EQ(screen.cursorRow, 3);
  EXPECT_EQ(screen.cursorColumn, 4);
}

TEST(PlaceCursorTest, MovesAndReshapes) {
  Screen screen;
  placeCursor(screen, kCursorHidden, ScreenPosition{1, 1});
  EXPECT_EQ(screen.cursorStartLine, kCursorHidden);
  // The high byte is dropped: 0xFF06 leaves 6, the underline.
  placeCursor(screen, 0xFF00 | kCursorUnderline, ScreenPosition{16, 1});
  EXPECT_EQ(screen.cursorStartLine, kCursorUnderline);
  EXPECT_EQ(screen.cursorRow, 16);
  EXPECT_EQ(screen.cursorColumn, 1);
}

// The screen's operations, sent to a pipe in place of a terminal.
class ScreenOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    screen_.terminal.fd = fds_[1];
    // With the cursor hidden, drawing has no hide and show sequences around it, which keeps the
    // expected bytes short.
    screen_.cursorStartLine = kCursorHidden;
    clearFaultPlan();
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string sent() {
    std::string bytes;
    // Waits 0, so it takes only what is already in the pipe. Writer and reader are the same
    // thread, so an operation's bytes must fit the pipe's buffer or its write would block.
    while (systemWaitReadable(fds_[0], 0) == 1) {
      char buffer[4096];
      const ssize_t count = read(fds_[0], buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, count);
    }
    return bytes;
  }

  int fds_[2] = {-1, -1};
  Screen screen_;
};

TEST_F(ScreenOutputTest, EachOperationIsOneWrite) {
  printAt(screen_, ScreenPosition{12, 33}, attributeWord(0x0E), "Just a minute!");
  EXPECT_EQ(systemCallCount(SystemCall::write), 1);
  // Attribute 0x0E is bright (90) plus PC colour 6, which maps to ANSI 3, hence 93. The last move
  // puts the cursor back at its grid place, 1;1.
  EXPECT_EQ(sent(), "\x1b[0;93m\x1b[12;33HJust a minute!\x1b[1;1H");

  clearWindow(screen_, 0x07, ScreenPosition{9, 1}, ScreenPosition{10, 80});
  EXPECT_EQ(systemCallCount(SystemCall::write), 2);
  const std::string blanks(80, ' ');
  // Each row states its colours and place afresh, even when the row before had the same colours.
  EXPECT_EQ(sent(), "\x1b[0;37m\x1b[9;1H" + blanks + "\x1b[0;37m\x1b[10;1H" + blanks + "\x1b[1;1H");

  placeCursor(screen_, kCursorUnderline, ScreenPosition{14, 2});
  EXPECT_EQ(sent(), "\x1b[14;2H\x1b[?25h\x1b[4 q");
  soundBell(screen_);
  EXPECT_EQ(sent(), "\a");
  EXPECT_EQ(screen_.bellCount, 1);
  EXPECT_EQ(systemCallCount(SystemCall::write), 4);
}

TEST_F(ScreenOutputTest, VisibleCursorIsHiddenWhileDrawingAndPutBack) {
  placeCursor(screen_, kCursorTall, ScreenPosition{14, 3});
  sent();
  printAt(screen_, ScreenPosition{14, 1}, attributeWord(0x0F), "12");
  EXPECT_EQ(sent(), "\x1b[?25l\x1b[0;97m\x1b[14;1H12\x1b[14;3H\x1b[?25h\x1b[2 q");
}

// After a resize the next operation first draws rows 9 to 16 whole from the
// grid, as far as the terminal holds them (one of fewer than 16 rows on its
// last rows), and the grid stays as it was.
TEST_F(ScreenOutputTest, AResizeRedrawsTheWindowFromTheGridFirst) {
  struct Case {
    int rows;
    int columns;
    int firstRowDrawn;  // of the terminal
  };
  // With 12 rows, 16 - 12 = 4 screen rows lie above the top, so row 9 lands on 5. With 6 rows the
  // shift is 10: rows 9 and 10 fall off and row 11 lands on 1.
  const Case cases[] = {{25, 80, 9}, {16, 80, 9}, {12, 40, 5}, {6, 40, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    for (auto& row : screen_.cells) row.fill(Cell{'x', 0x07});
    // Its own attribute forces a colour change just before Z in the last column, so the search
    // below finds it only when all 80 columns are drawn.
    screen_.cells[kWindowLastRow - 1][kScreenColumns - 1] = Cell{'Z', 0x0E};
    const auto before = screen_.cells;
    screen_.terminal.rows = c.rows;
    screen_.terminal.columns = c.columns;
    // Must come before raise, because SIGWINCH is ignored by default and the resize would go
    // unnoticed.
    systemCatchResize();
    raise(SIGWINCH);
    placeCursor(screen_, kCursorUnderline, ScreenPosition{14, 2});
    const std::string bytes = sent();
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::string start = "\x1b[" + std::to_string(row) + ";1H" + std::string(8, 'x');
      const bool drawn = row >= c.firstRowDrawn && row <= std::min(c.rows, kWindowLastRow);
      EXPECT_EQ(bytes.find(start) != std::string::npos, drawn) << row;
    }
    EXPECT_EQ(bytes.find("\x1b[0;93mZ") != std::string::npos, c.columns == kScreenColumns);
    EXPECT_TRUE(bytes.ends_with(cursorMoveBytes(screen_.terminal, 14, 2) + "\x1b[?25h\x1b[4 q"));
    EXPECT_EQ(screen_.cells, before);
    // The first call used up the resize, so this one sends only its own cursor bytes.
    placeCursor(screen_, kCursorUnderline, ScreenPosition{14, 2});
    EXPECT_EQ(sent(), cursorMoveBytes(screen_.terminal, 14, 2) + "\x1b[?25h\x1b[4 q");
  }
  // A negative fd keeps a later restore from writing to the pipe's descriptor after TearDown has
  // closed it.
  setTerminalRestore(-1, "");
}

// A terminal without cursor control gets no drawing, only the lines asked
// for, and the edit field as a line kept up with it.
TEST_F(ScreenOutputTest, ATerminalWithoutEscapesGetsPlainLines) {
  screen_.terminal.escapes = false;
  screen_.terminal.charset = LocaleCharset::eucJp;
  printAt(screen_, ScreenPosition{10, 3}, attributeWord(0x02), kCompletionMark + "  ");
  printAt(screen_, ScreenPosition{11, 1}, attributeWord(0x07), "A");
  EXPECT_EQ(sent(), "");
  writePlainRows(screen_, 10, 12);
  // Leading blanks stay and trailing ones go; the empty row 12 is still a line end.
  EXPECT_EQ(sent(), "  \xB4\xB0\xCE\xBB\r\nA\r\n\r\n");

  // The steps build on each other, since printAt without a field overwrites only as many cells as
  // the text has. "565" adds "65" to the "5" already sent; the NUL then shortens the row to "56",
  // which is no gain at the end, so a new line starts. The emptied row opens another line, and "1"
  // continues it.
  const struct {
    std::string field;  // as the editor leaves it, NUL where it blanked
    std::string sent;
  } steps[] = {
      {"", ""},
      {"5", "5"},
      {"565", "65"},
      {"56" + std::string(1, '\0'), "\r\n56"},
      {std::string(2, '\0'), "\r\n"},
      {"1", "1"},
  };
  for (const auto& step : steps) {
    printAt(screen_, ScreenPosition{14, 1}, attributeWord(0x0F), step.field);
    followPlainRow(screen_, 14);
    EXPECT_EQ(sent(), step.sent) << step.field;
  }
  endPlainRow(screen_);
  EXPECT_EQ(sent(), "\r\n");
  endPlainRow(screen_);
  EXPECT_EQ(sent(), "");
}

// Messages written below the window once the run has left it must stay
// where they are: the restore at the end then keeps the cursor in place.
TEST_F(ScreenOutputTest, OnceTheWindowIsLeftTheRestoreKeepsTheCursorInPlace) {
  releaseCursor(screen_);
  // The restore goes out once per process, so a child spends its own copy of that state and the
  // parent's stays unused.
  const pid_t child = fork();
  if (child == 0) {
    restoreTerminal();
    // Leaves at once, without running the test program's exit handlers or its remaining tests in
    // the child.
    _exit(0);
  }
  // The child must have written before sent() looks, as that does not wait.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(sent(), "\x1b[0m\x1b[?25h\x1b[0 q");
  setTerminalRestore(-1, "");
}

TEST_F(ScreenOutputTest, NothingWrittenSendsNothing) {
  printAt(screen_, ScreenPosition{14, 1}, attributeWord(0x0F), "");
  EXPECT_EQ(systemCallCount(SystemCall::write), 0);
}

}  // namespace
}  // namespace telvorin
