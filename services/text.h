// Texts are byte strings of 0 to 32767 bytes; Shift-JIS characters are just
// two bytes to every operation here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvorin {

using Text = std::string;
inline constexpr int kMaxTextLength = 32767;

// Truth values of the program's model: -1 for true, 0 for false.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

}  // namespace telvorin
