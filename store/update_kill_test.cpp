// Updates cut short in a child process, by SIGKILL at chosen system calls or
// after chosen delays, and by the end signals: afterwards the directory holds
// the old or the new store, and no entry of the user is lost.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <exception>
#include <iterator>
#include <thread>

#include "driver/run_end.h"
#include "store/export.h"
#include "tests/update_scenario.h"

namespace telvorin {
namespace {

struct ChildUpdate {
  const BlockStore* store;
  Progress* progress;
  const NameTable* names;
};

void* updateOnItsOwn(void* argument) {
  const auto* update = static_cast<const ChildUpdate*>(argument);
  updateStore(*update->store, *update->progress, *update->names);
  return nullptr;
}

class UpdateKillTest : public UpdateScenarioTest, public testing::WithParamInterface<Way> {
 protected:
  void SetUp() override {
    UpdateScenarioTest::SetUp();
    prepare(GetParam());
  }

  // With a fault plan, the child runs the update on a thread of its own,
  // where no handler waits for a failure: the planned failure ends the
  // process by SIGKILL there and then, before anything unwinds or is undone.
  // Without one, the update runs on the child's only thread, as in the
  // program, so that an end signal's handler stops it.
  pid_t startChild(const FaultPlan* plan, bool endSignalsUndo) {
    putDirectory(start);
    const pid_t child = fork();
    if (child != 0) return child;
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    if (endSignalsUndo) startRun();
    ChildUpdate update{&store, &progress, &names};
    if (plan == nullptr) {
      updateOnItsOwn(&update);
      _exit(0);
    }
    std::set_terminate([] { raise(SIGKILL); });
    clearFaultPlan();
    setFaultPlan(*plan);
    pthread_t thread;
    pthread_create(&thread, nullptr, updateOnItsOwn, &update);
    pthread_join(thread, nullptr);
    _exit(0);
  }

  // How the child ended: the signal that ended it, or 0 for a complete run.
  static int endOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return 0;
  }

  void expectCompleteOrSafe(int ending, Ending expected, const std::string& trace) {
    if (ending == 0) {
      EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(endState)) << trace;
    } else {
      expectSafeState(expected, trace);
    }
  }

  std::chrono::microseconds timeOfCompleteRun() {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(endOf(startChild(nullptr, false)), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 begin);
  }
};

// Every call of the full-text way; in the way by prefix files, whose loop
// repeats the same calls for each prefix, the first and last calls of each
// kind and every 97th between them (97 shares no factor with the calls of
// one prefix, so every call of the loop is among them).
bool isKillPoint(Way way, int n, int count) {
  constexpr int kEnds = 25;
  constexpr int kStride = 97;
  return way == Way::fullText || n <= kEnds || n > count - kEnds || n % kStride == 0;
}

TEST_P(UpdateKillTest, KilledAtAnySystemCallLeavesTheOldOrTheNewStore) {
  int points = 0;
  for (int kind = 0; kind < static_cast<int>(SystemCall::count); ++kind) {
    const auto call = static_cast<SystemCall>(kind);
    const int count = callCounts[kind];
    for (int n = 1; n <= count; ++n) {
      if (!isKillPoint(GetParam(), n, count)) continue;
      // A torn write is what a kill in the middle of one leaves.
      for (const bool torn : {false, true}) {
        if (torn && call != SystemCall::write) continue;
        const std::string trace = "call kind " + std::to_string(kind) + " number " +
                                  std::to_string(n) + (torn ? " torn" : "");
        const FaultPlan plan{call, n, EIO, torn};
        // A call whose failure changes nothing lets the update complete.
        expectCompleteOrSafe(endOf(startChild(&plan, false)), Ending::kill, trace);
        ++points;
      }
    }
  }
  std::printf("kill points exercised: %d\n", points);
}

TEST_P(UpdateKillTest, KilledAfterAnyDelayLeavesTheOldOrTheNewStore) {
  const auto run = timeOfCompleteRun();
  constexpr int kDelays = 40;
  for (int step = 0; step <= kDelays; ++step) {
    const auto delay = run * step / kDelays;
    const pid_t child = startChild(nullptr, false);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    expectCompleteOrSafe(endOf(child), Ending::kill,
                         "after " + std::to_string(delay.count()) + " us");
  }
}

TEST_P(UpdateKillTest, EndSignalsUndoWhatTheUpdateWrote) {
  const auto run = timeOfCompleteRun();
  const int kSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,
                          SIGUSR2, SIGALRM, SIGPROF, SIGXCPU, SIGVTALRM};
  constexpr int kDelays = 40;
  for (int step = 0; step <= kDelays; ++step) {
    const auto delay = run * step / kDelays;
    const int signalNumber = kSignals[step % std::size(kSignals)];
    const pid_t child = startChild(nullptr, true);
    std::this_thread::sleep_for(delay);
    kill(child, signalNumber);
    const int ending = endOf(child);
    const std::string trace = "signal " + std::to_string(signalNumber) + " after " +
                              std::to_string(delay.count()) + " us";
    // The status tells the truth: a run that a signal ended left the old
    // store, and one that the signal came to during the commit completed.
    if (ending != 0) {
      EXPECT_EQ(ending, signalNumber) << trace;
      EXPECT_TRUE(readFileBytes(kBlockFileName) == oldStore.at(kBlockFileName)) << trace;
    }
    expectCompleteOrSafe(ending, Ending::signal, trace);
  }
}

// An end signal sent once the first text file is gone, while the other 998
// are still to be removed: the removals go on, and the run ends complete.
class SignalDuringTheRemovalsTest : public UpdateTest {};

TEST_F(SignalDuringTheRemovalsTest, WaitsAndTheRunEndsCompleteWithStatusZero) {
  moveToMemoryDirectory();
  std::vector<std::string> lines;
  DirectoryFiles textFiles;
  for (int prefix = 1; prefix <= 999; ++prefix) {
    const std::string name = prefixFileName(prefix);
    lines.push_back(name.substr(9) + "-0001,old");
    textFiles[name] = name.substr(9) + "-0001,new\r\n";
  }
  makeStore(lines);
  DirectoryFiles start = directoryFiles();
  start.insert(textFiles.begin(), textFiles.end());
  putDirectory(start);
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  const DirectoryFiles updated = directoryFiles();
  for (const int signalNumber : {SIGTERM, SIGUSR1}) {
    SCOPED_TRACE(signalNumber);
    putDirectory(start);
    startProgram();
    const pid_t child = fork();
    if (child == 0) {
      startRun();
      runUpdate();
      _exit(0);
    }
    int ending = 0;
    struct stat status {};
    pid_t ended = 0;
    while (stat("TELVORIN.001", &status) == 0 && (ended = waitpid(child, &ending, WNOHANG)) == 0) {
    }
    ASSERT_EQ(ended, 0) << "the update ended before its first removal";
    kill(child, signalNumber);
    waitpid(child, &ending, 0);
    ASSERT_TRUE(WIFEXITED(ending)) << "ended by signal " << WTERMSIG(ending);
    EXPECT_EQ(WEXITSTATUS(ending), 0);
    EXPECT_TRUE(directoryFiles() == updated);
  }
}

// An end signal that comes as the new block file takes its name waits: the
// commit goes on, and the run ends complete with status 0.
class SignalAtTheCommitTest : public UpdateTest {};

TEST_F(SignalAtTheCommitTest, WaitsAndTheRunEndsWithTheNewStore) {
  makeStore({"001-0001,old", "565-0871,old"});
  writeFileBytes("TELVORIN.565", "565-0871,new\r\n");
  const DirectoryFiles start = directoryFiles();
  startProgram();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  const DirectoryFiles updated = directoryFiles();
  putDirectory(start);
  startProgram();
  const pid_t child = fork();
  if (child == 0) {
    startRun();
    clearFaultPlan();
    // No generation to move: the first rename is the commit's.
    setFaultPlan({.call = SystemCall::rename, .failAt = 1, .stop = true});
    runUpdate();
    _exit(0);
  }
  int ending = 0;
  ASSERT_EQ(waitpid(child, &ending, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(ending));
  kill(child, SIGTERM);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &ending, 0), child);
  ASSERT_TRUE(WIFEXITED(ending)) << "ended by signal " << WTERMSIG(ending);
  EXPECT_EQ(WEXITSTATUS(ending), 0);
  EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(updated));
}

INSTANTIATE_TEST_SUITE_P(BothWays, UpdateKillTest, testing::Values(Way::fullText, Way::prefixFiles),
                         [](const testing::TestParamInfo<Way>& info) {
                           return info.param == Way::fullText ? "FullText" : "PrefixFiles";
                         });

}  // namespace
}  // namespace telvorin
