// Two lines of --diff that a terminal shows alike: the same characters,
// as CP932 converts them, in other bytes (NEC's ∵ 0x879A and its JIS row's
// 0x81E6). The line that follows the added one says so, after two blanks,
// so that a script that takes the - and + lines is not disturbed:
//
//   -568-0003,∵
//   +568-0003,∵
//     same characters, other bytes: 87 9A -> 81 E6
#pragma once

#include <string>
#include <string_view>

namespace telvorin {

// Each code of the removed line that the added one has in other bytes,
// once, in the order they come ("87 9A -> 81 E6, ED 40 -> FA 5C"); empty
// where the lines differ in a character, or not at all.
std::string otherBytesOf(std::string_view removed, std::string_view added);
// The whole line for them, ending in a line feed; empty where there is none.
std::string lookAlikeLine(std::string_view removed, std::string_view added);

}  // namespace telvorin
