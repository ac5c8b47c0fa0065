// What the tests of the update share: a store and text files put in a
// scratch directory, the update run on them, and what the directory holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/name_table.h"
#include "driver/store_jobs.h"
#include "services/files.h"
#include "services/run_state.h"
#include "services/system.h"
#include "store/block_store.h"
#include "store/update.h"
#include "tests/scratch_directory.h"
#include "tests/test_blocks.h"

namespace telvorin {
namespace {

using DirectoryFiles = std::map<std::string, std::string>;

inline std::string textOfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Names, sizes and a hash of the bytes: what a failed comparison shows.
inline std::string summaryOf(const DirectoryFiles& files) {
  std::string summary;
  for (const auto& [name, bytes] : files) {
    summary += name + " " + std::to_string(bytes.size()) + " bytes #" +
               std::to_string(std::hash<std::string>{}(bytes) % 100000) + "\n";
  }
  return summary;
}

inline void putDirectory(const DirectoryFiles& files) {
  for (const auto& [name, bytes] : directoryFiles()) std::remove(name.c_str());
  for (const auto& [name, bytes] : files) writeFileBytes(name, bytes);
}

inline DirectoryFiles withoutStore(DirectoryFiles files) {
  files.erase(kBlockFileName);
  files.erase(kIndexFileName);
  files.erase(kOldBlockFileName);
  return files;
}

class UpdateTest : public StoreTest {
 protected:
  void TearDown() override {
    clearFaultPlan();
    abandonFiles();
    // An update holds the end signals to the end of the run; the tests go on.
    systemHoldEndSignals(false);
    if (!memoryDirectory_.empty()) {
      std::filesystem::current_path(diskDirectory_);
      std::filesystem::remove_all(memoryDirectory_);
    }
    StoreTest::TearDown();
  }

  // Runs the rest of the test in a directory in memory, where it may: the
  // tests that run thousands of updates should not wait for a disk.
  void moveToMemoryDirectory() {
    memoryDirectory_ = makeScratchDirectory("telvorin-update", "/dev/shm");
    if (memoryDirectory_.empty()) return;
    diskDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(memoryDirectory_);
  }

  // Opens the store in the directory as a start of the program does.
  void startProgram() {
    abandonFiles();
    runState() = RunState{};
    store = BlockStore{};
    names = NameTable{};
    scanDirectory(names);
    openBlockStore(store, screen, names);
  }

  // Packs the lines into the store through the full text file; the empty
  // store it replaced is no part of the fixture.
  void makeStore(const std::vector<std::string>& lines) {
    writeFileBytes(kBlockFileName, "");
    writeFileBytes(kFullTextFileName, textOfLines(lines));
    startProgram();
    ASSERT_EQ(runUpdate(), UpdateOutcome::done);
    std::filesystem::remove(kOldBlockFileName);
    startProgram();
  }

  // The update with the text files of the directory as they are now; the
  // store open as at the start of this program run. A refusal is shown as
  // the program shows it.
  UpdateOutcome runUpdate() {
    names = NameTable{};
    scanDirectory(names);
    const UpdateResult result = updateStore(store, progress, names);
    if (result.outcome == UpdateOutcome::refused) showRefusal(screen, result.refusal);
    return result.outcome;
  }

  // As the error stop ends a failed update: the error's number, after the undo.
  int failedUpdate() {
    const int number = errorNumberOf([&] { runUpdate(); });
    clearFaultPlan();
    abandonRun();
    return number;
  }

  NameTable names;

 private:
  std::filesystem::path memoryDirectory_;
  std::filesystem::path diskDirectory_;
};

}  // namespace
}  // namespace telvorin
