// The commit of a list export of three prefix files: TELVORIN.565 stands
// edited by the user, TELVORIN.999 as the export writes it, TELVORIN.123 is
// new. Whatever comes during the commit, the run ends with every file old
// and a failure, or with every file new and success, the edited one kept
// beside as TELVORIN.565.kept.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "driver/run_end.h"
#include "services/system.h"
#include "store/export.h"
#include "tests/file_test_support.h"
#include "tests/test_blocks.h"

namespace telvorin {
namespace {

using TextFiles = std::map<std::string, std::string>;
using CallCounts = std::array<int, static_cast<size_t>(SystemCall::count)>;

const TextFiles kEdited = {{"TELVORIN.565", "565-0002,edited\r\n"},
                           {"TELVORIN.999", "999-0003,new\r\n"}};
// The export's files, and the replaced file whose bytes differ.
const TextFiles kExported = {{"TELVORIN.123", "123-0001,new\r\n"},
                             {"TELVORIN.565", "565-0002,new\r\n"},
                             {"TELVORIN.565.kept", "565-0002,edited\r\n"},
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
    exportList(store, progress, "123,565,999");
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
      startRun();
      try {
        writeExport();
        clearFaultPlan();
        setFaultPlan({call, stopAt, 0, false, true});
        commitPendingFiles();
      } catch (...) {
        _exit(2);
      }
      std::exit(endRun(runState(), RunOutcome::done));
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

// A failure at any call of the commit gives every file back as it was and
// raises the error of that call. Only the comparison of a replaced file with
// the new one may fail unseen: the replaced file then stays behind.
TEST_F(ExportCommitTest, AFailureAtAnyCallOfTheCommitLeavesEveryFileAsItWas) {
  // A rename for each file, and a link for each but the one of the same
  // bytes: the sweep meets every step of each.
  ASSERT_EQ(commitCalls[static_cast<size_t>(SystemCall::link)], 2);
  ASSERT_EQ(commitCalls[static_cast<size_t>(SystemCall::rename)], 3);
  for (size_t kind = 0; kind < commitCalls.size(); ++kind) {
    const auto call = static_cast<SystemCall>(kind);
    for (int n = 1; n <= commitCalls[kind]; ++n) {
      SCOPED_TRACE("call kind " + std::to_string(kind) + " number " + std::to_string(n));
      putEditedFiles();
      writeExport();
      setFaultPlan({call, n, EIO});
      const int number = errorNumberOf([] { commitPendingFiles(); });
      clearFaultPlan();
      if (number == kNoError) {
        // A comparison that cannot read takes the unedited file for an
        // edited one.
        TextFiles unedited999Kept = kExported;
        unedited999Kept["TELVORIN.999.kept"] = kEdited.at("TELVORIN.999");
        EXPECT_TRUE(textFiles() == kExported || textFiles() == unedited999Kept);
        continue;
      }
      EXPECT_EQ(number, errorNumberFor(call, EIO));
      EXPECT_EQ(textFiles(), kEdited);
      undoAll();  // as the error stop does: nothing of the user's is on its list
      EXPECT_EQ(textFiles(), kEdited);
    }
  }
}

enum class Odd { file, readOnlyFile, directory, fifo, link, danglingLink };

void plant(const std::string& name, Odd kind) {
  switch (kind) {
    case Odd::file:
    case Odd::readOnlyFile:
      writeFileBytes(name, "mine\n");
      if (kind == Odd::readOnlyFile) chmod(name.c_str(), 0444);
      break;
    case Odd::directory:
      std::filesystem::create_directory(name);
      break;
    case Odd::fifo:
      mkfifo(name.c_str(), 0644);
      break;
    case Odd::link:
      std::filesystem::create_symlink("TELVORIN.565", name);
      break;
    case Odd::danglingLink:
      std::filesystem::create_symlink("nowhere", name);
      break;
  }
}

// The object is there as planted; nothing here opens a FIFO.
bool isAsPlanted(const std::string& name, Odd kind) {
  namespace fs = std::filesystem;
  const fs::file_status status = fs::symlink_status(name);
  switch (kind) {
    case Odd::file:
    case Odd::readOnlyFile:
      return fs::is_regular_file(status) && readFileBytes(name) == "mine\n";
    case Odd::directory:
      return fs::is_directory(status) && fs::is_empty(name);
    case Odd::fifo:
      return fs::is_fifo(status);
    case Odd::link:
      return fs::is_symlink(status) && fs::read_symlink(name) == "TELVORIN.565";
    case Odd::danglingLink:
      return fs::is_symlink(status) && fs::read_symlink(name) == "nowhere";
  }
  return false;
}

// Whatever stands under a kept name, of any kind, stays as it is: the edited
// file takes the first free one, which the commit names; a failed commit
// gives the edited file its name back and leaves no kept name. An editor's
// backup TELVORIN.565~ is none of the program's, and is left alone.
TEST_F(ExportCommitTest, AKeptNameTakenByAnythingStaysAndTheNextFreeOneIsUsed) {
  struct Planted {
    const char* name;
    Odd kind;
  };
  const struct {
    std::vector<Planted> planted;
    const char* keptAs;
  } cases[] = {
      {{{"TELVORIN.565.kept", Odd::file}}, "TELVORIN.565.kept.2"},
      {{{"TELVORIN.565.kept", Odd::readOnlyFile}}, "TELVORIN.565.kept.2"},
      {{{"TELVORIN.565.kept", Odd::directory}}, "TELVORIN.565.kept.2"},
      {{{"TELVORIN.565.kept", Odd::fifo}}, "TELVORIN.565.kept.2"},
      {{{"TELVORIN.565.kept", Odd::link}}, "TELVORIN.565.kept.2"},
      {{{"TELVORIN.565.kept", Odd::danglingLink}}, "TELVORIN.565.kept.2"},
      {{{"TELVORIN.565.kept", Odd::fifo}, {"TELVORIN.565.kept.2", Odd::file}},
       "TELVORIN.565.kept.3"},
      {{{"TELVORIN.565.kept.2", Odd::file}}, "TELVORIN.565.kept"},
      {{{"TELVORIN.565~", Odd::file}}, "TELVORIN.565.kept"},
      {{{"TELVORIN.565~", Odd::fifo}}, "TELVORIN.565.kept"},
  };
  for (const auto& c : cases) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(c.keptAs) + (fails ? ", the commit failing" : ""));
      putEditedFiles();
      for (const Planted& planted : c.planted) plant(planted.name, planted.kind);
      writeExport();
      // The renames of 123 and 565, then the one of 999.
      if (fails) setFaultPlan({SystemCall::rename, 3, EIO});
      std::vector<KeptOldVersion> kept;
      const int number = errorNumberOf([&] { kept = commitPendingFiles(); });
      clearFaultPlan();
      for (const Planted& planted : c.planted) {
        EXPECT_TRUE(isAsPlanted(planted.name, planted.kind)) << planted.name;
        std::filesystem::remove(planted.name);
      }
      TextFiles expected = kEdited;
      if (!fails) {
        expected = kExported;
        expected.erase("TELVORIN.565.kept");
        expected[c.keptAs] = kEdited.at("TELVORIN.565");
      }
      EXPECT_EQ(number, fails ? errorNumberFor(SystemCall::rename, EIO) : kNoError);
      EXPECT_EQ(textFiles(), expected);
      ASSERT_EQ(kept.size(), fails ? 0u : 1u);
      if (!fails) {
        EXPECT_EQ(kept[0].keptAs, c.keptAs);
      }
    }
  }
}

// A file under the name as the export writes it needs no second name: one
// kept by an earlier export, with the edits it replaced, stays.
TEST_F(ExportCommitTest, AnEarlierKeptVersionStaysBesideAFileOfTheSameBytes) {
  const std::string earlier = "TELVORIN.999" + std::string(kKeptSuffix);
  writeFileBytes(earlier, "999-0003,edited earlier\r\n");
  writeExport();
  const std::vector<KeptOldVersion> kept = commitPendingFiles();
  TextFiles expected = kExported;
  expected[earlier] = "999-0003,edited earlier\r\n";
  EXPECT_EQ(textFiles(), expected);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "TELVORIN.565");
  EXPECT_EQ(kept[0].keptAs, "TELVORIN.565.kept");
}

// A rename that fails in giving an old version back leaves it under its
// second name, and the error raised is the one that stopped the commit.
TEST_F(ExportCommitTest, AnOldVersionThatCannotGetItsNameBackStaysBeside) {
  writeExport();
  std::filesystem::remove(pendingName("TELVORIN.999"));
  // The renames of 123 and 565, the failing one of 999, then 565's way back.
  setFaultPlan({SystemCall::rename, 4, EIO});
  EXPECT_EQ(errorNumberOf([] { commitPendingFiles(); }),
            errorNumberFor(SystemCall::rename, ENOENT));
  clearFaultPlan();
  TextFiles expected = kEdited;
  expected["TELVORIN.565"] = kExported.at("TELVORIN.565");
  expected["TELVORIN.565" + std::string(kKeptSuffix)] = kEdited.at("TELVORIN.565");
  EXPECT_EQ(textFiles(), expected);
}

// Where the file system has no hard links, the old version is a copy.
TEST_F(ExportCommitTest, WithoutHardLinksTheOldVersionIsACopy) {
  // The link of TELVORIN.123 comes first and finds no file.
  for (const int n : {2, 3}) {
    SCOPED_TRACE(n);
    putEditedFiles();
    writeExport();
    setFaultPlan({SystemCall::link, n, EPERM});
    commitPendingFiles();
    EXPECT_GT(systemCallCount(SystemCall::read), 0);
    clearFaultPlan();
    EXPECT_EQ(textFiles(), kExported);
  }
}

}  // namespace
}  // namespace telvorin
