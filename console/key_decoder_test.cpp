/*
 * Runs decodeKey over a table of byte strings and checks the status, the number of bytes used and,
 * where a key came out, its fields. Each row is a single call on a fresh string, so input split
 * across reads appears as a prefix that must answer needMore. Several rows carry a byte beyond the
 * key, which must not be counted as used.
 */
#include <gtest/gtest.h>

#include "console/keyboard.h"

namespace telvorin {
namespace {

TEST(DecodeKeyTest, BytesToKeys) {
  struct Case {
    std::string bytes;
    // True means no further bytes will come, so an unfinished sequence must be settled now: ESC [
    // 1 ; 2 becomes one refused key of 5 bytes instead of needMore.
    bool inputEnded;
    DecodeStatus status;
    Key key;
    size_t used;
  };
  constexpr auto key = DecodeStatus::key;
  constexpr auto more = DecodeStatus::needMore;
  // Character and scan are both 0 here, as they are for a NUL byte, so only rejectedOnly tells the
  // two apart.
  const Key refused{0, 0, false, true};
  const Key home{0, kScanHome};
  const Key end{0, kScanEnd};
  const Key left{0, kScanLeft};
  const Key right{0, kScanRight};
  // Some literals are split because a hex escape swallows every hex digit after it: "\x1bd" would
  // be one escape, not ESC and d.
  const Case cases[] = {
      {"", false, DecodeStatus::empty, {}, 0},
      {"\r", false, key, {kEnter}, 1},
      {"\x7f", false, key, {8}, 1},
      {"\x08", false, key, {8}, 1},
      {"\x03", false, key, {3}, 1},
      {"\x05", false, key, {5}, 1},
      {"\n", false, key, {10}, 1},
      {std::string(1, '\0'), false, key, {0}, 1},
      {"7,", false, key, {'7'}, 1},
      {"a", false, key, {'a'}, 1},
      // a lone ESC may begin a sequence until the input says no more comes
      {"\x1b", false, more, {}, 0},
      {"\x1b", true, key, {kEscape}, 1},
      {"\x1b\x1b", false, key, {kEscape}, 1},
      {"\x1b\r", false, key, {kEscape}, 1},
      {"\x1b[H", false, key, home, 3},
      {"\x1bOH", false, key, home, 3},
      {"\x1b[1~", false, key, home, 4},
      {"\x1b[7~", false, key, home, 4},
      {"\x1b[F", false, key, end, 3},
      {"\x1bOF", false, key, end, 3},
      {"\x1b[4~", false, key, end, 4},
      {"\x1b[8~", false, key, end, 4},
      {"\x1b[D", false, key, left, 3},
      {"\x1bOD", false, key, left, 3},
      {"\x1b[C5", false, key, right, 3},
      {"\x1bOC", false, key, right, 3},
      {"\x1b[1;2D", false, key, {0, kScanLeft, true}, 6},
      {"\x1b[1;2C", false, key, {0, kScanRight, true}, 6},
      {"\x1b[2~", false, key, {0, kScanInsert}, 4},
      {"\x1b[3~", false, key, {0, kScanDelete}, 4},
      {"\x1b"
       "d",
       false,
       key,
       {0, kScanAltD},
       2},
      // sequences split across reads
      {"\x1b[", false, more, {}, 0},
      {"\x1b[1;2", false, more, {}, 0},
      {"\x1b[3", false, more, {}, 0},
      {"\x1bO", false, more, {}, 0},
      {"\x1b[1;2", true, key, refused, 5},
      {"\x1bO", true, key, refused, 2},
      // whatever no table knows is one refused key, read to its end
      {"\x1b[A9", false, key, refused, 3},
      {"\x1b[15;5~", false, key, refused, 7},
      {"\x1b[1;5D", false, key, refused, 6},
      {"\x1bOP", false, key, refused, 3},
      {"\x1b[[A5", false, key, refused, 4},
      {"\x1b[[", false, more, {}, 0},
      {"\x1bx", false, key, refused, 2},
      {"\x1b[1\r", false, key, refused, 3},
      {"\xE3\x81\x82"
       "1",
       false, key, refused, 3},
      {"\xE3\x81", false, more, {}, 0},
      {"\x8A\xAE"
       "1",
       false, key, refused, 2},
      {"\x82\xA0", false, key, refused, 2},
      {"\x8A", false, more, {}, 0},
      {"\x8A", true, key, refused, 1},
      {"\xB1"
       "1",
       false, key, refused, 1},
      {"\xFF", false, key, refused, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.inputEnded ? " ended" : ""));
    const Decoded decoded = decodeKey(c.bytes, c.inputEnded);
    EXPECT_EQ(decoded.status, c.status);
    // The keyboard erases this many bytes from its pending input, so a wrong count would lose part
    // of the next key or decode leftovers as keys.
    EXPECT_EQ(decoded.used, c.used);
    // Without a key, the row's key is only a filler.
    if (c.status != key) continue;
    EXPECT_EQ(decoded.key.character, c.key.character);
    EXPECT_EQ(decoded.key.scan, c.key.scan);
    EXPECT_EQ(decoded.key.shift, c.key.shift);
    EXPECT_EQ(decoded.key.rejectedOnly, c.key.rejectedOnly);
  }
}

}  // namespace
}  // namespace telvorin
