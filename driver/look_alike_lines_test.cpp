#include "driver/look_alike_lines.h"

#include <gtest/gtest.h>

namespace telvorin {
namespace {

// ∵ as NEC's row 13 (87 9A) and the JIS row (81 E6), 髙 as the NEC-selected
// row (EE E0) and the IBM row (FB FC); 大 and 阪, a letter, a code that is
// no character, and a length differ otherwise.
TEST(LookAlikeLinesTest, OnlyCodesOfTheSameCharacterInOtherBytesAreNamed) {
  const struct {
    std::string removed;
    std::string added;
    std::string pairs;
  } cases[] = {
      {"568-0003,\x87\x9A", "568-0003,\x81\xE6", "87 9A -> 81 E6"},
      {"568-0003,\x87\x9A\xEE\xE0\x87\x9A", "568-0003,\x81\xE6\xFB\xFC\x81\xE6",
       "87 9A -> 81 E6, EE E0 -> FB FC"},
      {"568-0003,a\x87\x9A", "568-0003,b\x81\xE6", ""},
      {"568-0003,\x91\xE5", "568-0003,\x8D\xE3", ""},
      {"568-0003,\x87\x9A", "568-0003,\x87\x9A", ""},
      {"568-0003,\x87\x9A", "568-0003,\x81\xE6x", ""},
      {"568-0003,\x85\x40", "568-0003,\x85\x41", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(otherBytesOf(c.removed, c.added), c.pairs) << c.added;
  EXPECT_EQ(lookAlikeLine("568-0003,\x87\x9A", "568-0003,\x81\xE6"),
            "  same characters, other bytes: 87 9A -> 81 E6\n");
  EXPECT_EQ(lookAlikeLine("568-0003,a", "568-0003,b"), "");
}

}  // namespace
}  // namespace telvorin
