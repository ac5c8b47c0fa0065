// Every system call of an update made to fail in turn: afterwards the store
// is the old one or the new one, and no text file of the user is lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run_end.h"
#include "services/run_state.h"
#include "tests/update_scenario.h"

namespace telvorin {
namespace {

struct Fault {
  int error;
  bool shortWrite;
  const char* name;
};

const Fault kFaults[] = {{ENOSPC, false, "ENOSPC"}, {EIO, false, "EIO"}, {0, true, "short write"}};

// One test of each way and kind of call.
struct Sweep {
  Way way;
  SystemCall call;
};

const char* callName(SystemCall call) {
  // Indexed by the value of SystemCall, so the order must follow the enum; the assertion below
  // catches a wrong count but not a wrong order.
  static const char* const kNames[] = {"open",    "read", "write",  "sync",   "close",
                                       "rename",  "link", "unlink", "status", "directory",
                                       "resolve", "lock", "mode"};
  static_assert(std::size(kNames) == static_cast<size_t>(SystemCall::count));
  return kNames[static_cast<int>(call)];
}

void PrintTo(const Sweep& sweep, std::ostream* out) {
  *out << (sweep.way == Way::fullText ? "full text, " : "prefix files, ") << callName(sweep.call);
}

std::vector<Sweep> allSweeps() {
  std::vector<Sweep> sweeps;
  for (const Way way : {Way::fullText, Way::prefixFiles}) {
    // Relies on the enumerators running from 0 to count without gaps: 13 calls in two ways make 26
    // sweeps.
    for (int call = 0; call < static_cast<int>(SystemCall::count); ++call) {
      sweeps.push_back({way, static_cast<SystemCall>(call)});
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

  // Beside the new store the line says which name holds the old one.
  void expectOldStoreNamed(const std::string& line, const std::string& trace) {
    if (readFileBytes(kBlockFileName) != newStore.at(kBlockFileName)) return;
    // The update renames the backup in its last step, so a late failure can find the old store
    // under either name.
    const char* holder =
        std::filesystem::exists(kBackupFileName) ? kBackupFileName : kOldBlockFileName;
    EXPECT_NE(line.find(std::string("; the store before it is in ") + holder), std::string::npos)
        << trace << "\n"
        << line;
  }
};

// Calls are failed one at a time, counted from 1, once per fault that applies: four writes make 12
// points, four renames only 8, since a short write is tried on write alone.
TEST_P(UpdateFaultTest, EveryFailureLeavesTheOldOrTheNewStore) {
  const Sweep sweep = GetParam();
  const SystemCall call = sweep.call;
  const int count = callCounts[static_cast<int>(call)];
  int points = 0;
  for (const Fault& fault : kFaults) {
    if (fault.shortWrite && call != SystemCall::write) continue;
    const int expected = fault.shortWrite ? 61 : errorNumberFor(call, fault.error);
    for (int n = 1; n <= count; ++n) {
      const std::string trace =
          std::string(callName(call)) + " " + std::to_string(n) + " " + fault.name;
      // Each point starts from the same directory, screen and run state. The plan is set after the
      // directory is restored, so that the fault cannot fall on putDirectory's calls.
      putDirectory(start);
      screen = Screen{};
      setFaultPlan({call, n, fault.error, fault.shortWrite});
      runState() = RunState{};
      const RunTimeError error = errorOf([&] { updateStore(store, progress, names); });
      const int number = error.number;
      // The plan is lifted first, so that abandoning the run and the checks after it meet no
      // planned fault.
      clearFaultPlan();
      abandonRun();
      ++points;
      // A refused update returns without an error too, but it keeps the text files, so the
      // comparison with endState would show it.
      if (number == kNoError) {
        // Nothing depended on that call's answer.
        EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(endState)) << trace;
        continue;
      }
      EXPECT_EQ(number, expected) << trace;
      expectSafeState(Ending::runTimeError, trace);
      expectOldStoreNamed(errorStopPlainLine(runState(), error), trace);
    }
  }
  std::printf("failure points exercised: %d (%s, %d calls)\n", points, callName(call), count);
}

INSTANTIATE_TEST_SUITE_P(BothWays, UpdateFaultTest, testing::ValuesIn(allSweeps()),
                         [](const testing::TestParamInfo<Sweep>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so the text of PrintTo, with its blanks and comma, cannot serve here.
                           const Sweep& sweep = info.param;
                           return std::string(sweep.way == Way::fullText ? "FullText_"
                                                                         : "PrefixFiles_") +
                                  callName(sweep.call);
                         });

}  // namespace
}  // namespace telvorin
