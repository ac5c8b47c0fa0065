// The long options that only read the store and change no file: --find,
// --check and --diff. They take the directory's lock shared, draw no
// screen and wait for no key; their lines go to standard output.
#pragma once

#include <string_view>
#include <vector>

#include "driver/run_end.h"

namespace telvorin {

// --find KEY...: the entries that match any key, as text lines; done when
// one was found, refused when none, failed without a key.
RunOutcome runFind(const std::vector<std::string_view>& keys);
// --check: one line per finding; done when there is none.
RunOutcome runCheck();
// --diff [FILE]: the entries the update would remove and add, or those that
// set FILE apart from the store; done when there are none, refused when
// there are, failed when the update would refuse.
RunOutcome runDiff(const std::vector<std::string_view>& arguments);

}  // namespace telvorin
