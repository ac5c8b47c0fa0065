// The text of a store of about 100 MB, made from the national text.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

constexpr int kBigCopies = 26;

// Writes each prefix's national lines kBigCopies times, one copy after the
// other, their suffixes spread in order over 0000 to 9999; a code repeats
// where a prefix has more lines than codes, with its towns in their order,
// so the text stays sorted as an update accepts it. Returns a code of the
// middle of prefix 565, to look up.
std::string writeBigText(const std::filesystem::path& national, const std::filesystem::path& big);

}  // namespace bench
