// What the tests of the numbered files share: a scratch directory of their
// own for each test, and small helpers to make and look at files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "services/files.h"
#include "services/run_time_error.h"
#include "services/system.h"
#include "services/undo.h"

namespace telvorin {

// The number a call raises, or 0 when it raises none.
template <typename Call>
int errorNumberOf(Call call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

inline void putFile(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline bool fileExists(const std::string& name) {
  return std::filesystem::exists(std::filesystem::symlink_status(name));
}

inline std::string pendingName(const std::string& name) {
  return name + std::string(kPendingSuffix);
}

class ScratchDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/telvorin-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    clearFaultPlan();
    clearUndoPaths();
  }
  void TearDown() override {
    clearFaultPlan();
    if (errorNumberOf([] { closeFiles(); }) != 0) abandonFiles();
    clearUndoPaths();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  std::filesystem::path directory_;
  std::filesystem::path previous_;
};

}  // namespace telvorin
