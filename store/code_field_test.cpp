/*
 * Runs formatCodeField over eight-byte fields and compares every resulting byte, covering ordinary
 * codes, buffers left alone and values too large for their digits.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "store/text_line.h"

namespace telvorin {
namespace {

using Field = std::array<uint8_t, 8>;

// The four blanks stand for what the caller puts in bytes 4-7, so they show through when no suffix
// is written.
Field storedField(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return {b0, b1, b2, b3, ' ', ' ', ' ', ' '};
}

std::string formatted(Field field) {
  formatCodeField(field);
  // Built from the iterators, the string keeps zero bytes, which the last case of the first table
  // needs.
  return std::string(field.begin(), field.end());
}

// Suffix words are stored complemented: 0xFB2D is 64301, and 65535 - 64301 gives 1234. So 0xFFFF
// is suffix 0000, while word 0 means no suffix.
TEST(CodeFieldTest, StoredWordsBecomeTheCodeField) {
  struct Case {
    Field input;
    std::string expected;
  };
  const Case cases[] = {
      {storedField(0x35, 0x02, 0x2D, 0xFB), "565-1234"},
      {storedField(0x0A, 0x00, 0xFE, 0xFF), "010-0001"},
      {storedField(0x01, 0x00, 0xFF, 0xFF), "001-0000"},
      {storedField(0x05, 0x00, 0xFF, 0xFF), "005-0000"},
      {storedField(0xE7, 0x03, 0x00, 0x00), "999     "},
      {storedField(0x00, 0x00, 0x0E, 0xD9), "000-9969"},
      // A blank in byte 1 marks a buffer that is not a stored code.
      {storedField(0x41, 0x20, 0x31, 0x32), "A 12    "},
      {storedField(0xFF, 0x20, 0x00, 0x00), std::string("\xFF \0\0    ", 8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatted(c.input), c.expected) << c.expected;
  }
}

TEST(CodeFieldTest, SuffixWordZeroLeavesTheCallersLastFourBytes) {
  EXPECT_EQ(formatted({0x07, 0x00, 0x00, 0x00, 'w', 'x', 'y', 'z'}), "007 wxyz");
}

// Prefixes from 1000 and suffixes from 10000 miss the digit tables and are divided out; only the
// leading position can exceed 9, the rest being remainders.
TEST(CodeFieldTest, OutOfRangeLeadingValueIsItsQuotientOrDigitBits) {
  struct Case {
    Field input;
    std::string expected;
  };
  const Case cases[] = {
      // Suffix word 1: complement 65534, 65 | 0x30 is 'q'.
      {storedField(0x35, 0x02, 0x01, 0x00), "565-q534"},
      // Prefix 1234: 12 | 0x30 is '<'.
      {storedField(0xD2, 0x04, 0xFF, 0xFF), "<34-0000"},
      // Prefix 65535: quotient 655, of which the low 8 bits 0x8F are kept.
      {storedField(0xFF, 0xFF, 0x00, 0x00),
       "\xBF"
       "35     "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatted(c.input), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace telvorin
