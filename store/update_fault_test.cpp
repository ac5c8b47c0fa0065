// Every system call of an update made to fail in turn: afterwards the store
// is the old one or the new one, and no text file of the user is lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "store/update_test_support.h"

namespace telvorin {
namespace {

enum class Way { fullText, prefixFiles };

struct Fault {
  int error;
  bool shortWrite;
  const char* name;
};

const Fault kFaults[] = {{ENOSPC, false, "ENOSPC"}, {EIO, false, "EIO"}, {0, true, "short write"}};

// One test of each way and kind of call, or a share of its failure points:
// the way by prefix files makes thousands of calls, and the shares run side
// by side.
struct Sweep {
  Way way;
  SystemCall call;
  int share = 0;
  int shares = 1;
};

std::vector<Sweep> allSweeps() {
  const struct {
    SystemCall call;
    int prefixFileShares;
  } kCalls[] = {{SystemCall::open, 16},    {SystemCall::read, 12},    {SystemCall::write, 2},
                {SystemCall::truncate, 1}, {SystemCall::sync, 1},     {SystemCall::close, 10},
                {SystemCall::rename, 5},   {SystemCall::link, 1},     {SystemCall::unlink, 5},
                {SystemCall::status, 5},   {SystemCall::directory, 1}};
  std::vector<Sweep> sweeps;
  for (const auto& c : kCalls) {
    sweeps.push_back({Way::fullText, c.call});
    for (int share = 0; share < c.prefixFileShares; ++share) {
      sweeps.push_back({Way::prefixFiles, c.call, share, c.prefixFileShares});
    }
  }
  return sweeps;
}

const char* callName(SystemCall call) {
  static const char* const kNames[] = {"open",   "read", "write",  "truncate", "sync",     "close",
                                       "rename", "link", "unlink", "status",   "directory"};
  return kNames[static_cast<int>(call)];
}

// A few hundred entries over many blocks, in the text line form.
std::vector<std::string> oldStoreLines() {
  std::vector<std::string> lines;
  for (int prefix = 1; prefix <= 999; prefix += 4) {
    char code[16];
    std::snprintf(code, sizeof code, "%03d-%04d,", prefix, prefix % 10000);
    lines.push_back(code + std::string(prefix % 7 * 60, 'a' + prefix % 26));
    std::snprintf(code, sizeof code, "%03d     ,", prefix);
    lines.push_back(code);
  }
  return lines;
}

class UpdateFaultTest : public UpdateTest, public testing::WithParamInterface<Sweep> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    moveToMemoryDirectory();
    makeStore(oldStoreLines());
    oldStore = directoryFiles();
    start = oldStore;
    if (GetParam().way == Way::fullText) {
      std::vector<std::string> edited = oldStoreLines();
      edited.erase(edited.begin() + 10, edited.begin() + 20);
      edited.push_back("999-0001,added");
      start[kFullTextFileName] = textOfLines(edited);
      start["TELVORIN.007"] = textOfLines({"007-0007,not read in this way"});
    } else {
      start["TELVORIN.002"] = textOfLines({"002-0002,new"});
      start["TELVORIN.565"] = textOfLines({"565-0871,new", "565     ,"});
    }
    userTextFiles = withoutStore(start);
    putDirectory(start);
    lastIndex = scanDirectory(names);
    clearFaultPlan();  // counts the calls of the update alone
    ASSERT_EQ(updateStore(store, screen, lastIndex, names), UpdateOutcome::done);
    endState = directoryFiles();
    newStore = endState;
    for (const auto& [name, bytes] : userTextFiles) newStore.erase(name);
  }

  // Old store and every text file as they were, or the new store (its index
  // perhaps not yet in place, as a crash right after the commit leaves it)
  // with the user's text files still there or removed.
  void expectOldOrNewStore(const std::string& trace) {
    const DirectoryFiles now = directoryFiles();
    if (summaryOf(now) == summaryOf(start)) {
      EXPECT_TRUE(now == start) << trace;
      return;
    }
    ASSERT_TRUE(now.count(kBlockFileName) && now.at(kBlockFileName) == newStore.at(kBlockFileName))
        << trace << "\n"
        << summaryOf(now);
    for (const auto& [name, bytes] : now) {
      if (name == kBlockFileName) continue;
      const bool known = name == kIndexFileName
                             ? bytes == newStore.at(kIndexFileName)
                             : userTextFiles.count(name) && userTextFiles.at(name) == bytes;
      EXPECT_TRUE(known) << trace << ": " << name;
    }
  }

  DirectoryFiles oldStore;
  DirectoryFiles start;
  DirectoryFiles userTextFiles;
  DirectoryFiles endState;
  DirectoryFiles newStore;
};

TEST_P(UpdateFaultTest, EveryFailureLeavesTheOldOrTheNewStore) {
  const Sweep sweep = GetParam();
  const SystemCall call = sweep.call;
  const int count = systemCallCount(call);
  int point = 0;
  int points = 0;
  for (const Fault& fault : kFaults) {
    if (fault.shortWrite && call != SystemCall::write) continue;
    const int expected = fault.shortWrite ? 61 : errorNumberFor(call, fault.error);
    for (int n = 1; n <= count; ++n) {
      if (point++ % sweep.shares != sweep.share) continue;
      const std::string trace =
          std::string(callName(call)) + " " + std::to_string(n) + " " + fault.name;
      putDirectory(start);
      screen = Screen{};
      names = NameTable{};
      lastIndex = scanDirectory(names);
      setFaultPlan({call, n, fault.error, fault.shortWrite});
      const int number = errorNumberOf([&] { updateStore(store, screen, lastIndex, names); });
      clearFaultPlan();
      abandonRun();
      ++points;
      if (number == kNoError) {
        // Nothing depended on that call's answer.
        EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(endState)) << trace;
        continue;
      }
      EXPECT_EQ(number, expected) << trace;
      expectOldOrNewStore(trace);
    }
  }
  std::printf("failure points exercised: %d (%s, %d calls)\n", points, callName(call), count);
}

INSTANTIATE_TEST_SUITE_P(BothWays, UpdateFaultTest, testing::ValuesIn(allSweeps()),
                         [](const testing::TestParamInfo<Sweep>& info) {
                           const Sweep& sweep = info.param;
                           return std::string(sweep.way == Way::fullText ? "FullText_"
                                                                         : "PrefixFiles_") +
                                  callName(sweep.call) + "_" + std::to_string(sweep.share + 1);
                         });

}  // namespace
}  // namespace telvorin
