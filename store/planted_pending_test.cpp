// A link planted under the name of a file the update is about to create, as
// one who waits for TELVORIN.BAK to appear would plant it: at each moment
// the update opens a file, the pending names are taken by links to a
// private file. The update creates its files exclusively, never through a
// link: the private file is never written, and the directory ends with the
// old store or the new.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/update_test_support.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOldLines = {"001-0001,old", "565-0871,old"};
const std::vector<std::string> kNewLines = {"001-0001,new", "565-0871,new", "565-0872,added"};
constexpr char kPrivate[] = "private";

class PlantedPendingTest : public UpdateTest {
 protected:
  void startWithEdits() {
    putDirectory(oldStore_);
    writeFileBytes(kFullTextFileName, textOfLines(kNewLines));
    startProgram();
  }

  // Plants a link under each pending name that is free.
  void plantLinks() const {
    for (const char* name : {"TELVORIN.DAT.new", "TELVORIN.CTR.new", "TELVORIN.CTR.old"}) {
      std::error_code taken;
      fs::create_symlink(privatePath_, name, taken);
    }
  }

  // The update in a child that stops before its stopAt-th open; the links
  // are planted meanwhile. The child's exit status.
  int updatePlantedAt(int stopAt) {
    startWithEdits();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      clearFaultPlan();
      setFaultPlan({SystemCall::open, stopAt, 0, false, true});
      try {
        runUpdate();
        _exit(0);
      } catch (const RunTimeError& error) {
        abandonRun();
        _exit(error.number);
      }
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      plantLinks();
      kill(child, SIGCONT);
      waitpid(child, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void SetUp() override {
    UpdateTest::SetUp();
    makeStore(kOldLines);
    abandonFiles();
    oldStore_ = directoryFiles();
    privatePath_ =
        fs::current_path().parent_path() / (fs::current_path().filename().string() + ".private");
    writeFileBytes(privatePath_.string(), kPrivate);
  }

  void TearDown() override {
    fs::remove(privatePath_);
    UpdateTest::TearDown();
  }

  DirectoryFiles oldStore_;
  fs::path privatePath_;
};

TEST_F(PlantedPendingTest, ALinkPlantedAtAnyOpenIsNeverWrittenThrough) {
  startWithEdits();
  clearFaultPlan();
  ASSERT_EQ(runUpdate(), UpdateOutcome::done);
  const int opens = systemCallCount(SystemCall::open);
  abandonFiles();
  const DirectoryFiles newStore = directoryFiles();
  for (int stopAt = 1; stopAt <= opens; ++stopAt) {
    SCOPED_TRACE("before open " + std::to_string(stopAt));
    const int status = updatePlantedAt(stopAt);
    EXPECT_EQ(readFileBytes(privatePath_.string()), kPrivate);
    // What the links leave: the run removes those under its own names.
    for (const char* name : {"TELVORIN.DAT.new", "TELVORIN.CTR.new", "TELVORIN.CTR.old"})
      if (fs::is_symlink(name)) fs::remove(name);
    const DirectoryFiles now = directoryFiles();
    if (status == 0) {
      EXPECT_TRUE(now == newStore) << summaryOf(now);
    } else {
      // The name taken between the removal of a leftover and the exclusive
      // create (58), or under a name opened as it stands (75).
      EXPECT_TRUE(status == 58 || status == 75) << status;
      DirectoryFiles unchanged = oldStore_;
      unchanged[kFullTextFileName] = textOfLines(kNewLines);
      EXPECT_TRUE(now == unchanged) << summaryOf(now);
    }
  }
}

}  // namespace
}  // namespace telvorin
