// What the tests share: the number a call raises, and a scratch directory of
// their own for each test, left with no file open and nothing to undo.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "services/directory_lock.h"
#include "services/files.h"
#include "services/run_state.h"
#include "services/run_time_error.h"
#include "services/system.h"
#include "services/undo.h"
#include "tests/raised_error.h"
#include "tests/scratch_directory.h"

namespace telvorin {

class ScratchDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = makeScratchDirectory("telvorin-test");
    ASSERT_FALSE(directory_.empty());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    clearFaultPlan();
    clearUndoPaths();
    // A refusal of an earlier test leaves its line for the end of the run.
    clearMessagesLeft();
  }
  void TearDown() override {
    clearFaultPlan();
    errorNumberOf([] { closeFiles(); });
    abandonFiles();
    clearUndoPaths();
    releaseDirectories();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  std::filesystem::path directory_;
  std::filesystem::path previous_;
};

}  // namespace telvorin
