// Small helpers of the tests to make and look at files, and to read lines.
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
#include "tests/test_support.h"

namespace telvorin {

inline void writeFileBytes(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string readFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline bool fileExists(const std::string& name) {
  return std::filesystem::exists(std::filesystem::symlink_status(name));
}

// The next line of an open file, as the program reads its own files.
inline Text nextLine(int number) {
  Text line;
  readLineInto(number, line);
  return line;
}

inline std::string pendingName(const std::string& name) {
  return name + std::string(kPendingSuffix);
}

}  // namespace telvorin
