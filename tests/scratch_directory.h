// The one way the tests and the fuzz targets make a directory of their own:
// a new one with a unique name, so that runs side by side never share files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace telvorin {

// A new directory in parent whose name starts with prefix; an empty path
// when none can be made there.
inline std::filesystem::path makeScratchDirectory(
    std::string_view prefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace telvorin
