#include "store/text_line.h"

#include <gtest/gtest.h>

#include "store/test_blocks.h"

namespace telvorin {
namespace {

Text entryOf(std::string_view line) {
  Text entry;
  entryFromTextLine(line, entry);
  return entry;
}

Text bytes(std::initializer_list<int> values) {
  Text text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

TEST(TextLineTest, LinesBecomeEntries) {
  const struct {
    std::string_view line;
    Text entry;
  } cases[] = {
      {"565-0871,T", bytes({0x00, 0x35, 0x02, 0x98, 0xFC}) + "T"},
      {"565", bytes({0x00, 0x35, 0x02, 0x00, 0x00})},
      {"565-0871", bytes({0x00, 0x35, 0x02, 0x98, 0xFC})},
      {"565-0871,", bytes({0x00, 0x35, 0x02, 0x98, 0xFC})},
      {"007     ,abc", bytes({0x00, 0x07, 0x00, 0x00, 0x00}) + "abc"},
      {"007    ", bytes({0x00, 0x07, 0x00, 0x00, 0x00})},
      {"999-0000,x", bytes({0x00, 0xE7, 0x03, 0xFF, 0xFF}) + "x"},
      {"565-08", bytes({0x00, 0x35, 0x02, 0xF7, 0xFF})},
      // Columns 4 and 9 are not read.
      {"565x0871;T", bytes({0x00, 0x35, 0x02, 0x98, 0xFC}) + "T"},
      {"  1-0001,a,b", bytes({0x00, 0x01, 0x00, 0xFE, 0xFF}) + "a,b"},
      {"2.5-0001,", bytes({0x00, 0x02, 0x00, 0xFE, 0xFF})},
      {"565-0871,\x96\x6B\x8A\x43\x93\xB9 ",
       bytes({0x00, 0x35, 0x02, 0x98, 0xFC}) + "\x96\x6B\x8A\x43\x93\xB9 "},
      // A blank line reads as prefix 0; the update passes such lines over.
      {"", bytes({0x00, 0x00, 0x00, 0x00, 0x00})},
  };
  for (const auto& c : cases) EXPECT_EQ(entryOf(c.line), c.entry) << c.line;
}

TEST(TextLineTest, FieldsBeyondTheirIntegerRaiseOverflow) {
  EXPECT_EQ(errorNumberOf([] { entryOf("9E9-0001,x"); }), 6);
  EXPECT_EQ(errorNumberOf([] { entryOf("565-9E99,x"); }), 6);
}

TEST(TextLineTest, OnlyBlanksAndTabsCarryNoEntry) {
  const struct {
    std::string_view line;
    bool empty;
  } cases[] = {{"", true},    {"   ", true},  {"\t \t", true},
               {" x", false}, {"565", false}, {"\x1b", false}};
  for (const auto& c : cases) EXPECT_EQ(carriesNoEntry(c.line), c.empty) << c.line;
}

TEST(TextLineTest, LinesThatWouldCorruptTheStoreAreFound) {
  const Text longText(kMaxEntryTextSize, 'x');
  const struct {
    Text line;
    int16_t previousPrefix;
    LineFault fault;
  } cases[] = {
      {"001-0000,a", 0, LineFault::none},
      {"999-0000,a", 999, LineFault::none},
      {"565-0000,a", 565, LineFault::none},
      {"000-0000,a", 0, LineFault::prefixOutOfRange},
      {"-1 -0000,a", 0, LineFault::prefixOutOfRange},
      {"1E3-0000,a", 0, LineFault::prefixOutOfRange},
      {"abc-0000,a", 0, LineFault::prefixOutOfRange},
      {"564-9999,a", 565, LineFault::prefixOutOfOrder},
      {"565-0000," + longText, 0, LineFault::none},
      {"565-0000," + longText + "x", 0, LineFault::tooLong},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findLineFault(entryOf(c.line), c.previousPrefix), c.fault) << c.line.substr(0, 12);
  }
}

}  // namespace
}  // namespace telvorin
