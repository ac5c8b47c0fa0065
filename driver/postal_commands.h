// --import FILE... and --apply FILE...: Japan Post's full files into
// TELVORIN.TXT, and its monthly changes into the prefix text files, for the
// update to pack. They take the directory's lock, draw no screen and wait
// for no key; one line on standard output says what they wrote. A file
// named "-" is standard input.
#pragma once

#include <string_view>
#include <vector>

#include "driver/run_end.h"

namespace telvorin {

RunOutcome runImport(const std::vector<std::string_view>& paths);
RunOutcome runApply(const std::vector<std::string_view>& paths);

}  // namespace telvorin
