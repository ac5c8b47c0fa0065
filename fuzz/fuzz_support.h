// What the fuzz targets share: a failed check aborts, so that libFuzzer
// keeps the input; error numbers as values; a scratch directory to work in.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "tests/raised_error.h"
#include "tests/scratch_directory.h"

namespace telvorin {

inline void require(bool condition) {
  if (!condition) std::abort();
}

// A directory made once per process and removed at its normal end. A run
// works inside it and then goes back, so that the fuzzer's own relative
// paths (corpus, artifacts) keep their meaning.
inline const std::filesystem::path& scratchDirectory() {
  static const std::filesystem::path directory = [] {
    static const std::filesystem::path made = makeScratchDirectory("telvorin-fuzz", "/tmp");
    require(!made.empty());
    std::atexit([] { std::filesystem::remove_all(made); });
    return made;
  }();
  return directory;
}

struct ScratchVisit {
  std::filesystem::path home = std::filesystem::current_path();
  ScratchVisit() { std::filesystem::current_path(scratchDirectory()); }
  ~ScratchVisit() { std::filesystem::current_path(home); }
};

}  // namespace telvorin
