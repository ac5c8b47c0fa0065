#include "services/commit.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "tests/file_test_support.h"

namespace telvorin {
namespace {

using Files = std::map<std::string, std::string>;

Files filesHere() {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    files[name] = readFileBytes(name);
  }
  return files;
}

void putFiles(const Files& files) {
  for (const auto& [name, bytes] : filesHere()) std::filesystem::remove(name);
  for (const auto& [name, bytes] : files) writeFileBytes(name, bytes);
}

bool endSignalsHeld() {
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  return sigismember(&blocked, SIGTERM) == 1;
}

enum class Steps {
  stagedFiles,      // A over an edited A, then a new B
  setAsideByLink,   // F to F.old
  moveAside,        // F to F.gone
  savedMeanwhile,   // F to F.gone, then a new F is saved
  secondName,       // F gets F.2
  settledSetAside,  // F to F.old, settled
};

void takeSteps(Commit& commit, Steps steps) {
  switch (steps) {
    case Steps::stagedFiles:
      stageFiles(commit, {{currentPlace("A.new"), currentPlace("A")},
                          {currentPlace("B.new"), currentPlace("B")}});
      giveStagedNames(commit);
      return;
    case Steps::setAsideByLink:
    case Steps::settledSetAside:
      setAside(commit, currentPlace("F"), currentPlace("F.old"));
      if (steps == Steps::settledSetAside) settleCommit(commit);
      return;
    case Steps::moveAside:
    case Steps::savedMeanwhile:
      ASSERT_TRUE(moveAside(commit, currentPlace("F"), currentPlace("F.gone")));
      if (steps == Steps::savedMeanwhile) writeFileBytes("F", "saved");
      return;
    case Steps::secondName:
      makeSecondName(commit, currentPlace("F"), currentPlace("F.2"));
      return;
  }
}

using CommitTest = ScratchDirectoryTest;

// A failure that unwinds through the commit takes back what it did: every
// name has the file it had, and nothing the commit made is left, but for a
// file a user saved meanwhile, which the one set aside never replaces.
TEST_F(CommitTest, AFailureTakesBackEveryStepNotSettled) {
  const Files kF = {{"F", "f"}};
  struct Case {
    const char* name;
    Steps steps;
    Files before;
    FaultPlan fault;  // none: the failure comes after the steps
    Files after;
  };
  const Case kCases[] = {
      {"the second rename fails",
       Steps::stagedFiles,
       {{"A", "edited"}, {"A.new", "a"}, {"B.new", "b"}},
       {SystemCall::rename, 2, EIO},
       {{"A", "edited"}}},
      {"the directory sync fails",
       Steps::stagedFiles,
       {{"A", "edited"}, {"A.new", "a"}, {"B.new", "b"}},
       {SystemCall::sync, 1, EIO},
       {{"A", "edited"}}},
      {"after a set aside", Steps::setAsideByLink, kF, {}, kF},
      {"the set-aside file's removal fails",
       Steps::setAsideByLink,
       kF,
       {SystemCall::unlink, 2, EIO},
       kF},
      {"after a move aside", Steps::moveAside, kF, {}, kF},
      {"a file saved under the name meanwhile",
       Steps::savedMeanwhile,
       kF,
       {},
       {{"F", "saved"}, {"F.gone", "f"}}},
      {"after a second name", Steps::secondName, kF, {}, kF},
      {"after a settled set aside", Steps::settledSetAside, kF, {}, {{"F.old", "f"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    putFiles(c.before);
    clearFaultPlan();
    setFaultPlan(c.fault);
    const int number = errorNumberOf([&] {
      Commit commit;
      takeSteps(commit, c.steps);
      if (c.fault.call == SystemCall::count) raiseError(kErrorDiskFull, Where::current());
    });
    clearFaultPlan();
    EXPECT_NE(number, kNoError);
    EXPECT_EQ(filesHere(), c.after);
  }
}

// Once every file stands, the replaced one of other bytes is kept beside.
TEST_F(CommitTest, StagedFilesTakeTheirNamesInOrderAndKeepWhatTheyReplace) {
  putFiles({{"A", "edited"}, {"A.kept", "mine"}, {"A.new", "a"}, {"B", "b"}, {"B.new", "b"}});
  Commit commit;
  stageFiles(commit, {{currentPlace("A.new"), currentPlace("A")},
                      {currentPlace("B.new"), currentPlace("B")}});
  const std::vector<KeptOldVersion> kept = giveStagedNames(commit);
  settleCommit(commit);
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].keptAs, "A.kept.2");
  EXPECT_EQ(filesHere(),
            (Files{{"A", "a"}, {"A.kept", "mine"}, {"A.kept.2", "edited"}, {"B", "b"}}));
}

// The way back of a file set aside never replaces a file saved meanwhile.
TEST_F(CommitTest, TakingBackAStepSaysWhenANewFileHasTheName) {
  putFiles({{"F", "f"}});
  Commit commit;
  ASSERT_TRUE(moveAside(commit, currentPlace("F"), currentPlace("F.gone")));
  writeFileBytes("F", "saved");
  EXPECT_EQ(takeBackLastStep(commit), EEXIST);
  EXPECT_EQ(filesHere(), (Files{{"F", "saved"}, {"F.gone", "f"}}));
  EXPECT_FALSE(moveAside(commit, currentPlace("G"), currentPlace("G.gone")));
}

TEST_F(CommitTest, EndSignalsWaitToTheEndOfTheRunOrWhileTheCommitLasts) {
  letEndSignalsIn();
  {
    const Commit commit{CommitHold::whileItLasts};
    EXPECT_TRUE(endSignalsHeld());
  }
  EXPECT_FALSE(endSignalsHeld());
  { const Commit commit; }
  EXPECT_TRUE(endSignalsHeld());
  letEndSignalsIn();
  EXPECT_FALSE(endSignalsHeld());
}

}  // namespace
}  // namespace telvorin
