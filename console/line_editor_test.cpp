/*
 * Feeds raw key bytes through the real key decoder into editLine and readUpdateChoice, then
 * compares the buffer, the cursor, the bell count and the screen cells. Most cases come from
 * tables whose keys are all in Keyboard::pending before the call, so nothing is waited for. The
 * test of typed-ahead keys needs a pipe and a second thread instead, because there the keyboard
 * counts as a terminal and has to wait for Enter.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "tests/screen_text.h"

namespace telvorin {
namespace {

constexpr int kFieldRow = 14;
constexpr ScreenPosition kField{kFieldRow, 1};
constexpr int kLimit79 = 79;
// One byte more than the limit, for the closing NUL.
constexpr size_t kBufferSize = 80;

const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kShiftLeft = "\x1b[1;2D";
const std::string kShiftRight = "\x1b[1;2C";
const std::string kInsert = "\x1b[2~";
const std::string kDelete = "\x1b[3~";
// Two literals, because d is a hex digit and would otherwise be read as part of the \x escape.
const std::string kAltD =
    "\x1b"
    "d";
const std::string kBackspaceKey = "\x7f";
const std::string kCtrlE = "\x05";

std::string repeated(const std::string& key, int times) {
  std::string keys;
  for (int time = 0; time < times; ++time) keys += key;
  return keys;
}

// Keys already delivered by a pipe that has ended.
Keyboard scriptedKeyboard(std::string keys) {
  Keyboard keyboard;
  // The descriptor is never read: with ended set, the decoder settles every sequence at once, and
  // an empty pending gives Esc. A script without a closing key therefore still ends.
  keyboard.fd = -1;
  keyboard.pending = std::move(keys);
  keyboard.ended = true;
  return keyboard;
}

std::string textOf(const std::array<uint8_t, kBufferSize>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

TEST(EditLineTest, KeysChangeTextCursorAndBell) {
  struct Case {
    std::string keys;
    std::string text;
    int cursor;
    int bells;
    uint16_t result = kEnter;
  };
  const std::string digits20 = "01234567890123456789";
  // 20 + 20 + 20 + 19 digits: exactly the limit.
  const std::string digits79 = digits20 + digits20 + digits20 + digits20.substr(1);
  // In the second case the five bells are for a, the blank, the minus, the two-byte character as
  // one key, and the full stop. Its literal is split so that the 5 does not join the hex escape.
  // Home and End never ring, so the case on an empty field has seven editing keys but five bells.
  const Case cases[] = {
      {"123,456\r", "123,456", 7, 0},
      {"1a2 3-4\x82\xA0"
       "5.\r",
       "12345", 5, 5},
      {"12\x1b", "12", 2, 0, kEscape},
      {"12\x03"
       "3\r",
       "12", 2, 0, kEscape},
      {"56,7" + kHome + kInsert + "9\r", "956,7", 1, 0},
      {"56,7" + kHome + "9\r", "96,7", 1, 0},
      {"56,7" + kInsert + kInsert + kLeft + "1\r", "56,1", 4, 0},
      {kBackspaceKey + kDelete + kCtrlE + kLeft + kRight + kHome + kEnd + "\r", "", 0, 5},
      {"12" + kDelete + kCtrlE + kRight + kHome + kBackspaceKey + kLeft + kHome + "\r", "12", 0, 5},
      {"12345" + kShiftLeft + "\r", "12345", 0, 0},
      {digits20 + kHome + kRight + kRight + kShiftRight + "\r", digits20, 10, 0},
      {digits20 + kEnd + repeated(kLeft, 5) + kShiftRight + "\r", digits20, 20, 0},
      {"565,9" + kLeft + kLeft + kBackspaceKey + "\r", "56,9", 2, 0},
      {"565,9" + kHome + kRight + kRight + kCtrlE + "\r", "56", 2, 0},
      {"565,9" + kHome + kDelete + "\r", "65,9", 0, 0},
      {"565,9" + kLeft + kAltD + "7\r", "7", 1, 0},
      {kAltD + "\r", "", 0, 0},
      {digits79 + "1\r", digits79, 79, 1},
      {digits79 + kInsert + kHome + "1\r", digits79, 0, 1},
      {digits79 + kLeft + "1\r", digits79.substr(0, 78) + "1", 79, 0},
      {"\x1b[5~\x1bOP\x1b[A" + kInsert + "3\r", "3", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Screen screen;
    Keyboard keyboard = scriptedKeyboard(c.keys);
    std::array<uint8_t, kBufferSize> buffer{};
    EXPECT_EQ(editLine(screen, keyboard, buffer, kField, kLimit79), c.result);
    EXPECT_EQ(textOf(buffer), c.text);
    EXPECT_EQ(buffer.back(), 0);
    // The field starts at column 1, so column - 1 is the cursor's offset in the text.
    EXPECT_EQ(screen.cursorColumn - 1, c.cursor);
    EXPECT_EQ(screen.bellCount, c.bells);
    EXPECT_EQ(screen.cursorStartLine, kCursorHidden);
  }
}

TEST(EditLineTest, FieldShowsTheTextInBrightWhiteAndFreedCellsBlank) {
  struct Case {
    std::string keys;
    std::string shown;  // the field's first cells, NUL showing as a blank cell
  };
  // The lengths are given because the strings hold NULs, at which a plain literal would be cut.
  // Five cells were typed into; those freed hold NUL, while the sixth was never written and holds
  // a blank.
  const Case cases[] = {
      {"565,9" + kLeft + kLeft + kBackspaceKey + "\r", std::string("56,9\0 ", 6)},
      {"565,9" + kHome + kRight + kRight + kCtrlE + "\r", std::string("56\0\0\0 ", 6)},
      {"565,9" + kAltD + "\r", std::string("\0\0\0\0\0 ", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Screen screen;
    Keyboard keyboard = scriptedKeyboard(c.keys);
    std::array<uint8_t, kBufferSize> buffer{};
    editLine(screen, keyboard, buffer, kField, kLimit79);
    EXPECT_EQ(rowText(screen, kFieldRow, 1, 6), c.shown);
    for (int column = 1; column <= 5; ++column) {
      EXPECT_EQ(cellAt(screen, kFieldRow, column).attribute, 0x0F);
    }
    // The redraw after a deletion covers the old length and no more, so the cell behind it keeps
    // its attribute.
    EXPECT_EQ(cellAt(screen, kFieldRow, 6).attribute, 0x07);
  }
}

TEST(EditLineTest, QuicklyTypedWrongKeysFromATerminalCostOneBell) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Keyboard keyboard;
  keyboard.fd = fds[0];
  keyboard.fromTerminal = true;
  // The a is rejected and "-b" goes with the type-ahead; if it were kept, the bell would ring
  // three times.
  keyboard.pending = "a-b";
  // Enter comes later, after the wrong keys have been thrown away.
  std::thread typist([&] {
    // Throwing away also drains the pipe, so an Enter written too early would be lost and editLine
    // would wait without end.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(write(fds[1], "\r", 1), 1);
  });
  Screen screen;
  std::array<uint8_t, kBufferSize> buffer{};
  EXPECT_EQ(editLine(screen, keyboard, buffer, kField, kLimit79), kEnter);
  typist.join();
  EXPECT_EQ(screen.bellCount, 1);
  close(fds[0]);
  close(fds[1]);
}

TEST(WaitKeyTest, OnlyEnterSpaceOrEscAndABellForEveryOtherKey) {
  struct Case {
    std::string keys;
    UpdateChoice result;
    int bells;
  };
  // A piped "\n" is Enter too. In the last case Left, Home, the function key and the two-byte
  // character are one key each, hence four bells.
  const Case cases[] = {
      {" ", UpdateChoice::exportInstead, 0},
      {"\r", UpdateChoice::update, 0},
      {"\n", UpdateChoice::update, 0},
      {"\x1b", UpdateChoice::end, 0},
      {"ab1 ", UpdateChoice::exportInstead, 3},
      {kLeft + kHome + "\x1bOP\x82\xA0\r", UpdateChoice::update, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Screen screen;
    // Set beforehand to show that the choice leaves the cursor's shape alone, where editLine hides
    // it.
    screen.cursorStartLine = kCursorUnderline;
    Keyboard keyboard = scriptedKeyboard(c.keys);
    EXPECT_EQ(readUpdateChoice(screen, keyboard), c.result);
    EXPECT_EQ(screen.bellCount, c.bells);
    EXPECT_EQ(screen.cursorStartLine, kCursorUnderline);
    // The choosing key is the last of each script, so anything left over would mean a key was
    // split wrongly.
    EXPECT_TRUE(keyboard.pending.empty());
  }
}

}  // namespace
}  // namespace telvorin
