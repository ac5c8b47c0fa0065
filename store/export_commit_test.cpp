// The commit of a list export of three prefix files: TELVORIN.565 and
// TELVORIN.999 stand edited by the user, TELVORIN.123 is new. Whatever comes
// during the commit, the run ends with every file old and a failure, or
// with every file new and success.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "services/run_end.h"
#include "services/system.h"
#include "store/export.h"
#include "store/test_blocks.h"

namespace telvorin {
namespace {

using TextFiles = std::map<std::string, std::string>;
using CallCounts = std::array<int, static_cast<size_t>(SystemCall::count)>;

const TextFiles kEdited = {{"TELVORIN.565", "565-0002,edited\r\n"},
                           {"TELVORIN.999", "999-0003,edited\r\n"}};
const TextFiles kExported = {{"TELVORIN.123", "123-0001,new\r\n"},
                             {"TELVORIN.565", "565-0002,new\r\n"},
                             {"TELVORIN.999", "999-0003,new\r\n"}};

class ExportCommitTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    openStore({packBlock({{123, suffixWordOf(1), "new"},
                          {565, suffixWordOf(2), "new"},
                          {999, suffixWordOf(3), "new"}})});
    putEditedFiles();
    commitCalls = callsOfTheCommit();
  }

  // Every file but the block and index files.
  static TextFiles textFiles() {
    TextFiles files = directoryFiles();
    files.erase(kBlockFileName);
    files.erase(kIndexFileName);
    return files;
  }

  static void putEditedFiles() {
    for (const auto& [name, bytes] : textFiles()) std::filesystem::remove(name);
    for (const auto& [name, bytes] : kEdited) writeFileBytes(name, bytes);
  }

  // The three files written and closed: they wait for their names.
  void writeExport() {
    exportList(store, screen, "123,565,999");
    closeFiles({kTextFileNumber});
  }

  // The system calls of each kind that a commit makes; the files are put
  // back as they were.
  CallCounts callsOfTheCommit() {
    writeExport();
    clearFaultPlan();
    commitPendingFiles();
    CallCounts counts{};
    for (size_t kind = 0; kind < counts.size(); ++kind)
      counts[kind] = systemCallCount(static_cast<SystemCall>(kind));
    EXPECT_EQ(textFiles(), kExported);
    putEditedFiles();
    return counts;
  }

  // The export in a child process, as the program runs it, that stops
  // itself before the stopAt-th call of the kind in the commit; there it is
  // sent SIGTERM, then let go on. The child's status, or 128 + the signal
  // that ended it.
  int statusOfCommitSignalledAt(SystemCall call, int stopAt) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      startConsole();
      try {
        writeExport();
        clearFaultPlan();
        setFaultPlan({call, stopAt, 0, false, true});
        commitPendingFiles();
      } catch (...) {
        _exit(2);
      }
      endRun(kExitDone);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) {
      ADD_FAILURE() << "the child never came to the call";
      return -1;
    }
    kill(child, SIGTERM);
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  CallCounts commitCalls{};
};

// An end signal during the commit waits for the end of the run, which
// completes and says so.
TEST_F(ExportCommitTest, AnEndSignalDuringTheCommitWaitsForTheRunToComplete) {
  for (size_t kind = 0; kind < commitCalls.size(); ++kind) {
    for (int n = 1; n <= commitCalls[kind]; ++n) {
      SCOPED_TRACE("call kind " + std::to_string(kind) + " number " + std::to_string(n));
      putEditedFiles();
      EXPECT_EQ(statusOfCommitSignalledAt(static_cast<SystemCall>(kind), n), kExitDone);
      EXPECT_EQ(textFiles(), kExported);
    }
  }
}

}  // namespace
}  // namespace telvorin
