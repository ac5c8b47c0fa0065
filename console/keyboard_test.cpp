#include "console/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "services/system.h"

namespace telvorin {
namespace {

// A keyboard reading the read end of a pipe that the test fills.
class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    closeInput();
  }
  Keyboard keyboardOf(bool fromTerminal, std::string_view delivered = "") {
    Keyboard keyboard;
    keyboard.fd = fds_[0];
    keyboard.fromTerminal = fromTerminal;
    keyboard.pending = delivered;
    return keyboard;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeInput() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(KeyboardTest, PipedLinesEndInOneEnterEach) {
  type("12\n3\r\n4\r");
  closeInput();
  Keyboard keyboard = keyboardOf(false);
  std::string characters;
  for (int key = 0; key < 7; ++key) characters += static_cast<char>(readKey(keyboard).character);
  EXPECT_EQ(characters, "12\r3\r4\r");
  EXPECT_EXIT(readKey(keyboard), testing::ExitedWithCode(0), "");
}

TEST_F(KeyboardTest, PipedCarriageReturnWaitsToSeeItsLineFeed) {
  type("\r");
  Keyboard keyboard = keyboardOf(false);
  type("\n5");
  EXPECT_EQ(readKey(keyboard).character, kEnter);
  EXPECT_EQ(readKey(keyboard).character, '5');
}

TEST_F(KeyboardTest, TerminalSequenceSplitAcrossReadsIsOneKey) {
  Keyboard keyboard = keyboardOf(true, "\x1b[");
  type("3~7");
  EXPECT_EQ(readKey(keyboard).scan, kScanDelete);
  EXPECT_EQ(readKey(keyboard).character, '7');
}

TEST_F(KeyboardTest, TerminalLoneEscapeIsEscOnceNothingFollows) {
  Keyboard keyboard = keyboardOf(true, "\x1b");
  EXPECT_EQ(readKey(keyboard).character, kEscape);
  EXPECT_TRUE(keyboard.pending.empty());
}

TEST_F(KeyboardTest, TypeAheadIsThrownAwayOnlyFromATerminal) {
  Keyboard terminal = keyboardOf(true, "abc");
  type("def");
  discardTypeAhead(terminal);
  EXPECT_TRUE(terminal.pending.empty());
  EXPECT_EQ(systemWaitReadable(fds_[0], 0), 0);

  Keyboard piped = keyboardOf(false, "abc");
  type("d");
  discardTypeAhead(piped);
  EXPECT_EQ(piped.pending, "abc");
  EXPECT_EQ(systemWaitReadable(fds_[0], 0), 1);
}

}  // namespace
}  // namespace telvorin
