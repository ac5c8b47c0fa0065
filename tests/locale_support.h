// The locales the tests build for themselves, so that they run the same on
// a system with no Japanese locale installed (localedef writes one into a
// scratch folder, and a run finds it there through LOCPATH); and whole
// texts converted with iconv.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/iconv_support.h"

namespace telvorin {

// Builds ja_JP in the character map (EUC-JP, SHIFT_JIS) as folder/name;
// false when localedef or its sources are missing. The Shift-JIS map is not
// ASCII compatible (0x5C is the yen sign), which localedef warns of: -c
// writes the locale anyway.
inline bool buildJapaneseLocale(const std::filesystem::path& folder, const std::string& charmap,
                                const std::string& name) {
  std::filesystem::create_directories(folder);
  const std::string command =
      "localedef -c -i ja_JP -f " + charmap + " '" + (folder / name).string() + "' >/dev/null 2>&1";
  [[maybe_unused]] const int status = std::system(command.c_str());
  return std::filesystem::exists(folder / name / "LC_CTYPE");
}

}  // namespace telvorin
