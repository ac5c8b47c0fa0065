// Runs beside other runs in one directory: one works, the others end at once
// and touch nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/texts.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

const std::string kLockRefused =
    "telvorin: another telvorin is working in this directory: wait until it ends, then run "
    "again.\n";
const std::regex kErrorStop70(
    "\r\nError 70 occurred in module TELVORIN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

class SharedDirectoryTest : public ProgramRunTest {
 protected:
  Snapshot snapshot() const {
    Snapshot files;
    for (const std::string& name : this->files()) files[name] = file(name.c_str());
    return files;
  }

  void restore(const Snapshot& files) {
    for (const std::string& name : this->files()) fs::remove(directory_ / name);
    for (const auto& [name, bytes] : files) writeFile(directory_ / name, bytes);
  }
};

// The lock as another run holds it: an flock on the directory.
struct HeldLock {
  explicit HeldLock(const fs::path& directory)
      : fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~HeldLock() { close(fd); }
  bool held() const { return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0; }
  int fd;
};

TEST_F(SharedDirectoryTest, LockHeldElsewhereEndsEveryJobAtOnceWithNothingTouched) {
  makeStore();
  writeFile(directory_ / "TELVORIN.565", "565-0871,edited\r\n");
  const Snapshot before = snapshot();  // no index: even its rebuild waits
  const HeldLock lock(directory_);
  ASSERT_TRUE(lock.held());
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"all"}, ""}, {{"565"}, ""}, {{"update"}, ""}, {{}, "\r"}, {{}, ""}};
  for (const auto& [arguments, input] : runs) {
    const RunResult result = run(arguments, input);
    const std::string trace = arguments.empty() ? "(none)" : arguments[0];
    EXPECT_EQ(result.status, 70) << trace;
    EXPECT_TRUE(std::regex_match(result.output, kErrorStop70)) << trace << result.output;
    EXPECT_EQ(result.errorOutput, kLockRefused) << trace;
    EXPECT_EQ(snapshot(), before) << trace;
  }
  // The usage text touches no file and needs no lock.
  const RunResult usage = run({"?"}, "x");
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.output, kUsageText);
}

// What a killed run left under a pending name is replaced, never written
// into: not even through a link planted there.
TEST_F(SharedDirectoryTest, LeftoverPendingFilesAreReplacedAndNeverWrittenThrough) {
  makeStore();
  const fs::path outside = root_ / "outside";
  writeFile(outside, "not the program's");
  writeFile(directory_ / "TELVORIN.TXT.new", std::string(100000, 'x'));
  writeFile(directory_ / "TELVORIN.CTR.new", "1,1\r\n");
  fs::create_symlink(outside, directory_ / "TELVORIN.565.new");
  ASSERT_EQ(run({"all"}).status, 0);
  ASSERT_EQ(run({"565"}).status, 0);
  EXPECT_EQ(file("TELVORIN.TXT"), "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n");
  EXPECT_EQ(file("TELVORIN.CTR"), "1,1\r\n2,999\r\n");
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
  EXPECT_EQ(readFile(outside), "not the program's");
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.565", "TELVORIN.CTR", "TELVORIN.DAT",
                                               "TELVORIN.TXT"}));
}

// Two runs started a little apart, in every pairing and both orders, over a
// store big enough that their work overlaps. The directory afterwards is
// what one run alone, or the two one after the other, would leave.
class TwoRunsTest : public SharedDirectoryTest {
 protected:
  struct Store {
    std::string blocks;
    std::string index;
    std::string fullText;
  };

  void SetUp() override {
    SharedDirectoryTest::SetUp();
    std::string text;
    for (int prefix = 1; prefix <= 999; ++prefix)
      for (int suffix = 1; suffix <= 3; ++suffix)
        text += std::to_string(1000 + prefix).substr(1) + "-000" + std::to_string(suffix) + "," +
                std::string(prefix % 40, 'a' + suffix) + "\r\n";
    writeFile(directory_ / "TELVORIN.DAT", "");
    writeFile(directory_ / "TELVORIN.TXT", text);
    ASSERT_EQ(run({"update"}).status, 0);
    oldStore_ = storeNow();
    writeFile(directory_ / "TELVORIN.565", kEdited565);
    start_ = snapshot();
    ASSERT_EQ(run({"update"}).status, 0);
    newStore_ = storeNow();
    restore(start_);
  }

  // The store in the directory and its full export; the text file goes again.
  Store storeNow() {
    EXPECT_EQ(run({"all"}).status, 0);
    Store store{file("TELVORIN.DAT"), file("TELVORIN.CTR"), file("TELVORIN.TXT")};
    fs::remove(directory_ / "TELVORIN.TXT");
    return store;
  }

  void expectWhole(const RunResult& first, const RunResult& second, const std::string& trace) {
    SCOPED_TRACE(trace);
    // An update after an export of everything finds TELVORIN.TXT beside
    // the edited TELVORIN.565, and refuses.
    for (const RunResult* result : {&first, &second}) {
      EXPECT_TRUE(result->status == 0 || result->status == 70 || result->status == 1)
          << result->status;
      if (result->status == 70) {
        EXPECT_EQ(result->errorOutput, kLockRefused);
      }
      if (result->status == 1) {
        EXPECT_EQ(result->errorOutput, kBothKindsRefused);
      }
    }
    EXPECT_FALSE(first.status == 70 && second.status == 70);
    const Snapshot now = snapshot();
    ASSERT_TRUE(now.count("TELVORIN.DAT"));
    const bool updated = now.at("TELVORIN.DAT") == newStore_.blocks;
    ASSERT_TRUE(updated || now.at("TELVORIN.DAT") == oldStore_.blocks);
    const Store& store = updated ? newStore_ : oldStore_;
    ASSERT_TRUE(now.count("TELVORIN.CTR"));
    EXPECT_EQ(now.at("TELVORIN.CTR"), store.index);
    if (now.count("TELVORIN.TXT")) {
      EXPECT_EQ(now.at("TELVORIN.TXT"), store.fullText);
    }
    // The edit is in the store, or still in its file.
    EXPECT_EQ(now.count("TELVORIN.565"), updated ? 0u : 1u);
    if (!updated && now.count("TELVORIN.565")) {
      EXPECT_EQ(now.at("TELVORIN.565"), kEdited565);
    }
    // The store an update replaced, one step back; the empty one the first
    // update replaced is not kept.
    EXPECT_EQ(now.count("TELVORIN.OLD"), updated ? 1u : 0u);
    if (updated) {
      EXPECT_EQ(now.at("TELVORIN.OLD"), oldStore_.blocks);
    }
    for (const auto& [name, bytes] : now) {
      const std::set<std::string> known = {"TELVORIN.DAT", "TELVORIN.CTR", "TELVORIN.TXT",
                                           "TELVORIN.565", "TELVORIN.OLD"};
      EXPECT_TRUE(known.count(name)) << name << " is left";
    }
  }

  static inline const std::string kBothKindsRefused =
      "telvorin: update refused, nothing was changed: it reads TELVORIN.TXT or the prefix text "
      "files, not both, and both are here: TELVORIN.TXT TELVORIN.565; remove the ones that do "
      "not hold the edits and run the update again.\n";
  static inline const std::string kEdited565 = "565-0001,edited\r\n565-0871,new\r\n";
  Store oldStore_;
  Store newStore_;
  Snapshot start_;
};

TEST_F(TwoRunsTest, EveryPairingLeavesAWholeStoreAndTellsWhichRunWorked) {
  const auto begin = std::chrono::steady_clock::now();
  restore(start_);
  ASSERT_EQ(run({"update"}).status, 0);
  const auto alone = std::chrono::steady_clock::now() - begin;
  constexpr int kDelays = 8;
  const std::vector<std::pair<std::string, std::string>> pairings = {
      {"update", "update"}, {"update", "all"}, {"all", "update"}, {"all", "all"}};
  for (const auto& [firstJob, secondJob] : pairings) {
    for (int step = 0; step <= kDelays; ++step) {
      restore(start_);
      const pid_t first = start({firstJob}, "", "1");
      std::this_thread::sleep_for(alone * step / kDelays);
      const pid_t second = start({secondJob}, "", "2");
      const RunResult firstResult = finish(first, "1");
      const RunResult secondResult = finish(second, "2");
      expectWhole(firstResult, secondResult,
                  firstJob + " then " + secondJob + ", step " + std::to_string(step));
    }
  }
}

}  // namespace
}  // namespace telvorin
