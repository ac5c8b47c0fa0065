#include "console/keyboard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// After the last line the ended input answers Esc, however often it is asked.
TEST_F(KeyboardTest, PipedLinesEndInOneEnterEachThenEsc) {
  type("12\n3\r\n4\r");
  closeInput();
  Keyboard keyboard = keyboardOf(false);
  std::string characters;
  for (int key = 0; key < 9; ++key) characters += static_cast<char>(readKey(keyboard).character);
  EXPECT_EQ(characters, "12\r3\r4\r\x1b\x1b");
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

// A resize noted before the wait, or coming during it, wakes the key read
// without a key; what has come stays for the next read.
TEST_F(KeyboardTest, AResizeWakesTheWaitAndKeepsWhatHasCome) {
  systemCatchResize();
  Keyboard keyboard = keyboardOf(true, "\x1b[");
  raise(SIGWINCH);
  EXPECT_TRUE(readKey(keyboard).resized);
  EXPECT_TRUE(systemTakeResize());
  EXPECT_FALSE(systemTakeResize());
  EXPECT_EQ(keyboard.pending, "\x1b[");
  type("3~");
  EXPECT_EQ(readKey(keyboard).scan, kScanDelete);

  // Should the resize not wake it, a key typed a second later ends the wait.
  const pthread_t reader = pthread_self();
  std::atomic<bool> woken = false;
  std::thread resizer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(reader, SIGWINCH);
    for (int step = 0; step < 100 && !woken; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!woken) type("8");
  });
  EXPECT_TRUE(readKey(keyboard).resized);
  woken = true;
  resizer.join();
  EXPECT_TRUE(systemTakeResize());
  type("7");
  EXPECT_EQ(readKey(keyboard).character, '7');
}

// The wait of the usage text and the error stop: a resize is no key, an Esc
// last of all is one, and the end of the input is told apart from it.
TEST_F(KeyboardTest, AnyKeyWaitPassesOverAResizeAndTellsTheEnd) {
  systemCatchResize();
  raise(SIGWINCH);
  type("\x1b[2~\x1b");
  closeInput();
  Keyboard keyboard = keyboardOf(false);
  EXPECT_TRUE(waitAnyKey(keyboard));
  EXPECT_FALSE(systemTakeResize());
  EXPECT_EQ(keyboard.pending, "\x1b");
  EXPECT_TRUE(waitAnyKey(keyboard));
  EXPECT_FALSE(waitAnyKey(keyboard));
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
