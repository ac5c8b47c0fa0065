// Every system call of an update made to fail in turn: afterwards the store
// is the old one or the new one, and no text file of the user is lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "store/update_scenario.h"

namespace telvorin {
namespace {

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

const char* callName(SystemCall call) {
  static const char* const kNames[] = {"open",   "read", "write",  "truncate", "sync",     "close",
                                       "rename", "link", "unlink", "status",   "directory"};
  return kNames[static_cast<int>(call)];
}

void PrintTo(const Sweep& sweep, std::ostream* out) {
  *out << (sweep.way == Way::fullText ? "full text, " : "prefix files, ") << callName(sweep.call)
       << ", share " << sweep.share + 1 << " of " << sweep.shares;
}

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

class UpdateFaultTest : public UpdateScenarioTest, public testing::WithParamInterface<Sweep> {
 protected:
  void SetUp() override {
    UpdateScenarioTest::SetUp();
    prepare(GetParam().way);
  }
};

TEST_P(UpdateFaultTest, EveryFailureLeavesTheOldOrTheNewStore) {
  const Sweep sweep = GetParam();
  const SystemCall call = sweep.call;
  const int count = callCounts[static_cast<int>(call)];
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
      expectSafeState(Ending::runTimeError, trace);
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
