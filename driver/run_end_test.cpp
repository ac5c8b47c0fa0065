#include "driver/run_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/keyboard.h"
#include "console/terminal.h"
#include "services/files.h"
#include "services/system.h"
#include "services/undo.h"
#include "tests/test_support.h"

namespace telvorin {
namespace {

struct ChildEnd {
  std::string output;
  int status;  // as waitpid reports it
};

// Reads fd until it ends or stays silent for a second.
std::string drain(int fd) {
  std::string bytes;
  pollfd wanted{fd, POLLIN, 0};
  char buffer[512];
  while (poll(&wanted, 1, 1000) == 1) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

// Runs body in a child whose standard input holds a few bytes of `input` and whose standard
// output is captured; the child must end by itself.
template <typename Body>
ChildEnd runChild(const std::string& input, Body body) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  // Written ahead, so that a child that never reads cannot break the pipe.
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(out[0]);
    close(out[1]);
    body();
    _exit(99);
  }
  close(in[0]);
  close(out[1]);
  ChildEnd end{drain(out[0]), 0};
  close(out[0]);
  waitpid(child, &end.status, 0);
  return end;
}

int exitCode(const ChildEnd& end) {
  return WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
}

TEST(ErrorStopTest, LineNamesTheErrorAndThePlace) {
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {
      {6, "Error 06 occurred"},   {2, "Error 02 occurred"},           {53, "Error 53 occurred"},
      {58, "Error 58 occurred"},  {76, "Error 76 occurred"},          {12, "Unprintable error"},
      {1, "Unprintable error"},   {60, "Unprintable error"},          {77, "Unprintable error"},
      {255, "Unprintable error"}, {kInternalError, "Internal error"},
  };
  const Where here = Where::current();
  for (const Case& c : cases)
    EXPECT_EQ(errorStopLine({c.number, here}),
              std::string(c.text) + " in module TELVORIN at address " + formatLocation(here));
}

using RunEndTest = ScratchDirectoryTest;

TEST_F(RunEndTest, ErrorStopToRedirectedOutputUndoesWritesTheLineAndEndsWithTheNumber) {
  struct Case {
    int number;
    int status;
  };
  const Case cases[] = {{53, 53}, {12, 12}, {kInternalError, kExitInternalError}};
  const Where here = Where::current();
  for (const Case& c : cases) {
    std::ofstream("TELVORIN.TXT") << "old";
    const ChildEnd end = runChild("key", [&] {
      openFile("TELVORIN.TXT", FileMode::output, 2);
      writeLine(2, "new");
      std::exit(errorStop(RunState{}, {c.number, here}));
    });
    EXPECT_EQ(exitCode(end), c.status);
    EXPECT_EQ(end.output, "\r\n" + errorStopLine({c.number, here}) + "\r\n");
    std::ifstream kept("TELVORIN.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1)
        << "only TELVORIN.TXT remains";
  }
}

TEST_F(RunEndTest, RedirectedInputGivesOneByteAKeyAndItsEndEndsTheRun) {
  const ChildEnd end = runChild("ab", [] {
    Keyboard keyboard = openKeyboard();
    for (char mark = '1'; waitAnyKey(keyboard); ++mark) writeStandardOutput(std::string(1, mark));
    std::exit(endRun(RunState{}, RunOutcome::done));
  });
  EXPECT_EQ(exitCode(end), kExitDone);
  EXPECT_EQ(end.output, "12");
}

TEST_F(RunEndTest, EndSignalUndoesRestoresTheTerminalAndEndsAsKilled) {
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
    std::ofstream("TELVORIN.001.new") << "part";
    const ChildEnd end = runChild("", [&] {
      startRun();
      setTerminalRestore(STDOUT_FILENO, "\x1b[0m");
      addUndoPath(currentPlace("TELVORIN.001.new"));
      soundBell(STDOUT_FILENO);
      raise(signalNumber);
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << signalNumber;
    EXPECT_EQ(WTERMSIG(end.status), signalNumber);
    EXPECT_EQ(end.output, "\a\x1b[0m") << signalNumber;
    EXPECT_FALSE(std::filesystem::exists("TELVORIN.001.new")) << signalNumber;
  }
}

// A signal ignored when the run started (nohup, a shell's background job)
// comes while the run is stopped just before its first write; the others
// still end the run.
TEST_F(RunEndTest, EndSignalIgnoredAtStartStaysIgnored) {
  struct Case {
    int ignored;
    int sent;
    bool ends;
  };
  const Case cases[] = {{SIGHUP, SIGHUP, false}, {SIGINT, SIGINT, false}, {SIGHUP, SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ignored) + " " + std::to_string(c.sent));
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      signal(c.ignored, SIG_IGN);
      startRun();
      clearFaultPlan();
      setFaultPlan({SystemCall::write, 1, 0, false, true});
      writeStandardOutput("done");
      std::exit(endRun(RunState{}, RunOutcome::done));
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(child, c.sent);
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    if (c.ends) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.sent);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), kExitDone);
    }
  }
}

// The write end of a pipe whose reader has gone.
int closedPipe() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

// The run's own text that cannot be written stops the run with the write's
// error; the error stop's own line meets the same output, and goes quietly.
TEST_F(RunEndTest, OwnTextThatCannotBeWrittenStopsTheRunWithTheWritesError) {
  struct Case {
    bool toFullDevice;  // else into a closed pipe, SIGPIPE ignored
    int status;
    const char* line;
  };
  const Case cases[] = {
      {true, 61,
       "standard output: No space left on device; send the output where it can be written and "
       "run again."},
      {false, 57,
       "standard output: Broken pipe; send the output where it can be written and run again."},
  };
  for (const Case& c : cases) {
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGPIPE, SIG_IGN);
      dup2(c.toFullDevice ? open("/dev/full", O_WRONLY) : closedPipe(), STDOUT_FILENO);
      dup2(errors[1], STDERR_FILENO);
      startRun();
      try {
        writeCheckedOutput("telvorin 1.0\n");
      } catch (const RunTimeError& error) {
        std::exit(errorStop(RunState{}, error));
      }
      _exit(0);
    }
    close(errors[1]);
    const std::string said = drain(errors[0]);
    close(errors[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.line;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(said, std::string("telvorin: ") + c.line + "\n");
  }
}

// A child on a pseudo-terminal: standard input and output are both the
// terminal, as in an interactive run.
struct TerminalChild {
  int master;
  pid_t pid;
};

template <typename Body>
TerminalChild startOnTerminal(Body body) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    close(master);
    startRun();
    body();
    _exit(99);
  }
  return {master, pid};
}

// Reads from the terminal until `text` has been seen (or a second of silence).
std::string readUntil(int master, std::string_view text) {
  std::string seen;
  pollfd wanted{master, POLLIN, 0};
  char buffer[256];
  while (seen.find(text) == std::string::npos && poll(&wanted, 1, 1000) == 1) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return seen;
}

int finish(const TerminalChild& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RunEndTest, OnATerminalAnEscapeSequenceIsOneKey) {
  // Each is one key: an arrow with a modifier, a lone Esc (nothing follows
  // it), a Linux console F1, an SS3 F1, Alt-x, a plain key.
  const std::string keys[] = {"\x1b[1;5A", "\x1b", "\x1b[[A", "\x1bOP", "\x1bx", "x"};
  const TerminalChild child = startOnTerminal([] {
    enterRawInput();
    Keyboard keyboard = openKeyboard();
    writeStandardOutput("ready");
    for (char mark = 'a'; waitAnyKey(keyboard); ++mark) writeStandardOutput(std::string(1, mark));
  });
  ASSERT_NE(readUntil(child.master, "ready").find("ready"), std::string::npos);
  char mark = 'a';
  for (const std::string& key : keys) {
    ASSERT_EQ(write(child.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
    EXPECT_EQ(readUntil(child.master, std::string(1, mark)), std::string(1, mark)) << key;
    ++mark;
  }
  kill(child.pid, SIGTERM);
  finish(child);
}

// The screen's restore (the cursor shown where the shell goes on) comes
// before the text, once.
TEST_F(RunEndTest, OnATerminalTheErrorStopWaitsForAKey) {
  const Where here = Where::current();
  const TerminalChild child = startOnTerminal([&] {
    setTerminalRestore(STDOUT_FILENO, "[restore]");
    std::exit(errorStop(RunState{}, {53, here}));
  });
  const std::string prompt = readUntil(child.master, "Hit any key to return to system");
  EXPECT_TRUE(prompt.starts_with("[restore]\r")) << prompt;
  EXPECT_NE(prompt.find(errorStopLine({53, here})), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Hit any key to return to system"), std::string::npos) << prompt;
  // After the pause that drops type-ahead.
  usleep(500 * 1000);
  ASSERT_EQ(write(child.master, "k", 1), 1);
  const std::string after = readUntil(child.master, "\n");
  EXPECT_EQ(finish(child), 53);
  EXPECT_TRUE(after.ends_with("\n")) << after;
  EXPECT_EQ(after.find("[restore]"), std::string::npos) << after;
}

}  // namespace
}  // namespace telvorin
