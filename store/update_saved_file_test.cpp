// A text file saved by someone else while the update runs, as an editor
// saves it: by writing a new file and renaming it over the old name, or by
// writing the old file anew in place. The update runs in a child process
// that stops itself before a chosen system call; the file is saved then,
// and the child goes on. At every such moment nothing is lost: the update
// is refused with nothing changed, or the saved file was read whole, or the
// new store holds the file as it was read and the saved file is kept (or,
// saved while the file read lies aside to be removed, is a new file under
// the name). A file saved after its read began and before the commit can
// only be refused, also when nothing a status shows tells the save: read
// half old and half new, or read whole before the save, it is not what the
// user saved last.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_end.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

// inPlaceKeepingTime: the same number of bytes written in place, and the
// modification time set back, as `cp -p` and `touch -r` do. unseen: the
// same number of bytes written in place on a file system whose clock does
// not move (stillClock): nothing a status shows tells the save, as within
// one second on a file system of 1-second time stamps.
enum class Save { byRename, inPlace, inPlaceKeepingTime, unseen };

// Standard error of a refused run: the plain line that names the file.
std::string changedWhileReadLine(const std::string& name) {
  return "telvorin: update refused, nothing was changed: " + name +
         " changed while it was read; run the update again once it is saved.\n";
}

// Standard error of a completed run that kept the file.
std::string keptLine(const std::string& name) {
  return "telvorin: " + name + " was kept, not deleted: it changed after it was read.\n";
}

// Lines of one prefix over more than one buffer, so that a save in place
// can come between two reads of the file.
std::string textOfPrefix565(char filler, int lineCount) {
  std::vector<std::string> lines;
  for (int suffix = 0; suffix < lineCount; ++suffix) {
    char code[16];
    std::snprintf(code, sizeof code, "565-%04d,", suffix);
    lines.push_back(code + std::string(100, filler));
  }
  return textOfLines(lines);
}

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time moves on with the clock's tick: the save is made at least
// one tick after the file's last change, as any save by a person is.
void saveKeepingTime(const std::string& name, const std::string& bytes) {
  struct stat before {};
  const bool existed = stat(name.c_str(), &before) == 0;
  writeFileBytes(name, bytes);
  if (!existed) return;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  struct stat after {};
  for (;;) {
    utimensat(AT_FDCWD, name.c_str(), times, 0);
    stat(name.c_str(), &after);
    if (!(after.st_ctim == before.st_ctim)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct Saving {
  std::string name;  // the text file saved
  Save save;
};

const char* nameOf(Save save) {
  static const char* const kNames[] = {"ByRename", "InPlace", "InPlaceKeepingTime", "Unseen"};
  return kNames[static_cast<int>(save)];
}

void PrintTo(const Saving& saving, std::ostream* out) {
  *out << saving.name << " saved " << nameOf(saving.save);
}

class SavedFileTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    moveToMemoryDirectory();
    makeStore({"001-0001,one", "565-0871,old", "999     ,last"});
    oldStore = directoryFiles();
    ASSERT_GT(original.size(), static_cast<size_t>(kSequentialBufferSize));
    char pattern[] = "/tmp/telvorin-stderr-XXXXXX";
    const int handle = mkstemp(pattern);
    ASSERT_GE(handle, 0);
    close(handle);
    errorPath = pattern;
  }

  void TearDown() override {
    std::remove(errorPath.c_str());
    UpdateTest::TearDown();
  }

  void startWith(const std::string& name, const std::string& text) {
    DirectoryFiles files = oldStore;
    files[name] = text;
    putDirectory(files);
    startProgram();
  }

  // The store a complete update packs from the text, and the system calls
  // of each kind it makes.
  DirectoryFiles storeFrom(const std::string& name, const std::string& text,
                           std::vector<int>* callCounts = nullptr) {
    startWith(name, text);
    clearFaultPlan();
    EXPECT_EQ(runUpdate(), UpdateOutcome::done);
    if (callCounts != nullptr) {
      for (int call = 0; call < static_cast<int>(SystemCall::count); ++call) {
        callCounts->push_back(systemCallCount(static_cast<SystemCall>(call)));
      }
    }
    return directoryFiles();
  }

  // The calls of each kind that the update makes before its commit begins
  // with its first sync, the new block file's.
  std::vector<int> callsBeforeTheCommit(const std::string& name) {
    startWith(name, original);
    clearFaultPlan();
    setFaultPlan({SystemCall::sync, 1, EIO});
    EXPECT_NE(errorNumberOf([&] { runUpdate(); }), kNoError);
    std::vector<int> counts;
    for (int kind = 0; kind < static_cast<int>(SystemCall::count); ++kind)
      counts.push_back(systemCallCount(static_cast<SystemCall>(kind)));
    clearFaultPlan();
    abandonRun();
    return counts;
  }

  // The update of the original text in a child that stops before the
  // stopAt-th call of the kind; `change` runs meanwhile. The child's status:
  // 0 done, 1 refused.
  int updateChangedAt(const std::string& name, SystemCall call, int stopAt,
                      const std::function<void()>& change, bool stillClock = false) {
    startWith(name, original);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      freopen(errorPath.c_str(), "w", stderr);
      clearFaultPlan();
      setFaultPlan({call, stopAt, 0, false, true, stillClock});
      try {
        const UpdateResult result = updateStore(store, progress, names);
        if (result.outcome == UpdateOutcome::refused) showRefusal(screen, result.refusal);
        reportKeptFiles(result.keptFiles);
        // As the program ends: a refusal's line is written at the end.
        std::exit(endRun(runState(), result.outcome == UpdateOutcome::done ? RunOutcome::done
                                                                           : RunOutcome::refused));
      } catch (...) {
        _exit(2);
      }
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) {
      ADD_FAILURE() << "the child never came to the call";
      return -1;
    }
    change();
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void saveFile(const std::string& name, Save save, const std::string& bytes) {
    switch (save) {
      case Save::byRename:
        writeFileBytes("saved.tmp", bytes);
        std::rename("saved.tmp", name.c_str());
        break;
      case Save::inPlace:
      case Save::unseen:
        writeFileBytes(name, bytes);
        break;
      case Save::inPlaceKeepingTime:
        saveKeepingTime(name, bytes);
        break;
    }
  }

  const std::string original = textOfPrefix565('o', 700);
  DirectoryFiles oldStore;
  std::string errorPath;
};

class UpdateSavedFileTest : public SavedFileTest, public testing::WithParamInterface<Saving> {
 protected:
  const bool sameSize =
      GetParam().save == Save::inPlaceKeepingTime || GetParam().save == Save::unseen;
  const std::string edited = sameSize ? textOfPrefix565('e', 700) : textOfPrefix565('e', 760);
};

TEST_P(UpdateSavedFileTest, SavedAtAnyMomentTheFileIsReadWholeOrRefusedOrKept) {
  const auto& [name, save] = GetParam();
  const std::vector<int> beforeTheCommit = callsBeforeTheCommit(name);
  std::vector<int> callCounts;
  DirectoryFiles fromOriginal = storeFrom(name, original, &callCounts);
  const DirectoryFiles fromEdited = storeFrom(name, edited);
  DirectoryFiles refused = oldStore;
  refused[name] = edited;
  DirectoryFiles kept = fromOriginal;
  kept[name] = edited;
  bool sawRefusal = false;
  bool sawKept = false;
  bool sawSavedWhileAside = false;
  for (const SystemCall call : {SystemCall::open, SystemCall::read, SystemCall::status,
                                SystemCall::rename, SystemCall::unlink}) {
    for (int stopAt = 1; stopAt <= callCounts[static_cast<int>(call)]; ++stopAt) {
      SCOPED_TRACE("before call " + std::to_string(stopAt) + " of kind " +
                   std::to_string(static_cast<int>(call)));
      // Once set aside, the file read lies under another name: a save makes
      // a new file under its own, which stays as it is, and nothing is said.
      bool savedWhileAside = false;
      const int status = updateChangedAt(
          name, call, stopAt,
          [&] {
            savedWhileAside = !std::filesystem::exists(name);
            saveFile(name, save, edited);
          },
          save == Save::unseen);
      const DirectoryFiles now = directoryFiles();
      const std::string errors = readFileBytes(errorPath);
      // Saved before the commit, a file read before the save is refused.
      // Only an unseen save after the check's last read (the one that meets
      // the end) and before its last status lands too late for it: the
      // file is then kept by the removal's own check.
      const int last = beforeTheCommit[static_cast<int>(call)];
      const bool afterTheCheck = save == Save::unseen && stopAt == last &&
                                 (call == SystemCall::read || call == SystemCall::status);
      if (stopAt <= last && !afterTheCheck && status == 0) {
        EXPECT_TRUE(now == fromEdited) << "kept or packed half read: " << summaryOf(now);
      }
      if (status == 1) {
        sawRefusal = true;
        EXPECT_TRUE(now == refused) << summaryOf(now);
        EXPECT_EQ(errors, changedWhileReadLine(name));
      } else if (status == 0 && now.count(name)) {
        sawKept = true;
        sawSavedWhileAside = sawSavedWhileAside || savedWhileAside;
        EXPECT_TRUE(now == kept) << summaryOf(now);
        EXPECT_EQ(errors, savedWhileAside ? "" : keptLine(name));
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(now == fromEdited) << summaryOf(now);
        EXPECT_EQ(errors, "");
      }
    }
  }
  EXPECT_TRUE(sawRefusal);
  EXPECT_TRUE(sawKept);
  EXPECT_TRUE(sawSavedWhileAside);
}

// Written while it lies aside, as by an editor that had it open: the file
// is kept, under its name where that is free. A write of the same size that
// sets the modification time back changes nothing the identity shows but the
// change time, which the rename aside moved: the hash of its bytes tells.
TEST_F(SavedFileTest, AFileChangedWhileAsideIsKept) {
  const std::string sameSize = textOfPrefix565('e', 700);
  const std::string longer = textOfPrefix565('e', 760);
  struct Case {
    const char* what;
    bool newFileUnderTheName;
  };
  const Case cases[] = {{"changed in place, time kept", false},
                        {"changed, and a new file saved under the name", true}};
  for (const std::string name : {kFullTextFileName, "TELVORIN.565"}) {
    std::vector<int> callCounts;
    DirectoryFiles expected = storeFrom(name, original, &callCounts);
    // The last open but the directory's, for its sync: the file set aside.
    const int asideOpen = callCounts[static_cast<int>(SystemCall::open)] - 1;
    const std::string aside = name + std::string(kRemovedSuffix);
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ", " + c.what);
      const int status = updateChangedAt(name, SystemCall::open, asideOpen, [&] {
        ASSERT_TRUE(std::filesystem::exists(aside));
        saveKeepingTime(aside, sameSize);
        if (c.newFileUnderTheName) saveFile(name, Save::byRename, longer);
      });
      EXPECT_EQ(status, 0);
      DirectoryFiles kept = expected;
      std::string line = keptLine(name);
      if (c.newFileUnderTheName) {
        kept[name] = longer;
        kept[aside] = sameSize;
        line = "telvorin: " + name + " was kept as " + aside +
               ", not deleted: it changed after it was read, and a new " + name +
               " took its name meanwhile; merge the two into " + name + ".\n";
      } else {
        kept[name] = sameSize;
      }
      const DirectoryFiles now = directoryFiles();
      EXPECT_TRUE(now == kept) << summaryOf(now);
      EXPECT_EQ(readFileBytes(errorPath), line);
    }
  }
}

std::vector<Saving> allSavings() {
  std::vector<Saving> savings;
  for (const std::string name : {kFullTextFileName, "TELVORIN.565"}) {
    for (const Save save :
         {Save::byRename, Save::inPlace, Save::inPlaceKeepingTime, Save::unseen}) {
      savings.push_back({name, save});
    }
  }
  return savings;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, UpdateSavedFileTest, testing::ValuesIn(allSavings()),
                         [](const testing::TestParamInfo<Saving>& info) {
                           return std::string(info.param.name == kFullTextFileName ? "FullText"
                                                                                   : "PrefixFile") +
                                  nameOf(info.param.save);
                         });

}  // namespace
}  // namespace telvorin
