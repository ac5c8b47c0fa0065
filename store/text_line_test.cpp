/*
 * Checks how a text line becomes a stored entry and which lines are turned away. Lines pass
 * through readEntryWords, entryTextOf and encodeEntry, and the bytes are compared with ones
 * written out by hand. A second reading, built here from the number conversions alone, is the
 * yardstick for the same words, errors included. For faults, findLineFault judges prefix, order
 * and size, while readUserLine judges the columns and two-byte characters of a user's line.
 */
#include "store/text_line.h"

#include <gtest/gtest.h>

#include "services/conversions.h"
#include "tests/test_blocks.h"

namespace telvorin {
namespace {

EntryWords wordsOf(std::string_view line) {
  EntryWords words;
  EXPECT_TRUE(readEntryWords(line, words)) << line;
  return words;
}

Text entryOf(std::string_view line) {
  const std::string_view text = entryTextOf(line);
  // The filler is not zero, so a header byte that encodeEntry left unwritten would show in the
  // comparison.
  Text entry(kEntryHeaderSize + text.size(), '?');
  encodeEntry(entry.data(), wordsOf(line), text);
  return entry;
}

// The stored words of a line by the full number rules alone.
EntryWords wordsByNumberRules(std::string_view line) {
  // substr throws when its start lies past the end, so a line under five columns gets an empty
  // field instead.
  const std::string_view suffixField = line.size() >= 5 ? line.substr(4, 4) : "";
  EntryWords words{roundToInt16(textToNumber(line.substr(0, 3))), 0};
  if (suffixField.find_first_not_of(' ') != std::string_view::npos) {
    // The number is stored inverted and cut to 16 bits: 871 is 0x0367 and becomes 0xFC98. 0000
    // gives 0xFFFF, which keeps it apart from the 0 of a blank field.
    words.suffixWord = static_cast<uint16_t>(~roundToInt32(textToNumber(suffixField)));
  }
  return words;
}

void expectWordsByNumberRules(std::string_view line) {
  EntryWords fast;
  EntryWords full;
  // The readings are caught separately, since for a field such as 9E9 the right outcome is the
  // same error from both.
  const int fastError = errorNumberOf([&] { fast = wordsOf(line); });
  const int fullError = errorNumberOf([&] { full = wordsByNumberRules(line); });
  EXPECT_EQ(fastError, fullError) << line;
  if (fullError != kNoError) return;
  EXPECT_EQ(fast.prefix, full.prefix) << line;
  EXPECT_EQ(fast.suffixWord, full.suffixWord) << line;
}

// Built byte by byte because the entries start with a zero, at which a plain string literal would
// be taken to end.
Text bytes(std::initializer_list<int> values) {
  Text text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

// After a zero byte come the prefix and the inverted suffix word, low byte first: 565 is 0x0235,
// stored as 35 02, and 0871 gives 98 FC. A short suffix counts by its value, so 08 gives F7 FF; a
// prefix of 2.5 rounds to 2.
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
  };
  for (const auto& c : cases) EXPECT_EQ(entryOf(c.line), c.entry) << c.line;
}

// Plain digit fields are read without the number rules: every one of them,
// and fields close to them, give what the rules give.
TEST(TextLineTest, PlainDigitFieldsReadAsTheNumberRulesReadThem) {
  // Value 7 gives 007-0007,x, then 565-7, then 7 alone. Up to 9999 this takes in every four-digit
  // suffix and every three-digit prefix.
  for (int value = 0; value <= 9999; ++value) {
    const std::string digits = std::to_string(value);
    const std::string padded = std::string(4 - digits.size(), '0') + digits;
    expectWordsByNumberRules(padded.substr(1) + "-" + padded + ",x");
    expectWordsByNumberRules("565-" + digits);
    if (value < 1000) expectWordsByNumberRules(digits);
  }
  // The characters / and : are the neighbours of 0 and 9 in ASCII; 0xB6 and 0xF7 are 6 and 7 with
  // the high bit set, which a test of the low bits alone would accept. Those literals are split
  // because a hex escape would swallow the digit after it.
  for (const std::string_view line : {"5  -0871",
                                      " 56-0871",
                                      "+56-0871",
                                      "5 6-0871",
                                      "56.-0871",
                                      "1e2-0871",
                                      "&H1-0871",
                                      "-5 -0871",
                                      "565-    ",
                                      "565-  ",
                                      "565-08 7",
                                      "565- 871",
                                      "565-+871",
                                      "565--871",
                                      "565-8.71",
                                      "565-87E1",
                                      "565-&O17",
                                      "565-0x1F",
                                      "565-087\t",
                                      "565-1E99",
                                      "9E9-0871",
                                      "56:-0871",
                                      "/65-0871",
                                      "565-087?",
                                      "565-/871",
                                      "5\xb6"
                                      "5-0871",
                                      "565-08\xf7"
                                      "1"}) {
    expectWordsByNumberRules(line);
  }
}

// Three plain digits reach only 999, so passing 16 bits takes an exponent, as in 9E9. The suffix
// is held to 32 bits, which 9E99 exceeds.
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
  for (const auto& c : cases) {
    EXPECT_EQ(carriesNoEntry(c.line), c.empty) << c.line;
    EntryWords words;
    // readEntryWords must return false for the same lines that carriesNoEntry picks out.
    EXPECT_EQ(readEntryWords(c.line, words), !c.empty) << c.line;
  }
}

// A prefix must lie in 1 to 999 and may equal the one before but not fall below it. Range is
// judged ahead of order: -1 after 0 is out of range. abc reads as 0, 1E3 as 1000.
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
    // The size includes the header, so a text of exactly kMaxEntryTextSize passes and one byte
    // more is too long.
    const LineFault fault =
        findLineFault(wordsOf(c.line).prefix, entryOf(c.line).size(), c.previousPrefix);
    EXPECT_EQ(fault, c.fault) << c.line.substr(0, 12);
  }
}

// Prefix 000 passes here, as its range is findLineFault's matter. In the text, a first byte of
// 0x81 to 0x9F or 0xE0 to 0xFC needs a second of 0x40 to 0x7E or 0x80 to 0xFC. Pairs count from
// the left, so 81 81 81 ends in half a character.
TEST(TextLineTest, UsersLinesHaveTheFormOfAnEntry) {
  const struct {
    std::string_view line;
    LineFault fault;
    // Given even where the form is bad. After a leading tab the suffix columns hold -087; ~(-87)
    // is 86, and inverting that in 16 bits shows 65449.
    std::string_view codeField;  // as the number rules read it
  } cases[] = {
      {"565-0871,x", LineFault::none, "565-0871"},
      {"565-0871", LineFault::none, "565-0871"},
      {"565-0871,", LineFault::none, "565-0871"},
      {"565", LineFault::none, "565"},
      {"565     ", LineFault::none, "565"},
      {"565     ,x", LineFault::none, "565"},
      {"", LineFault::none, ""},
      {" \t ", LineFault::none, ""},
      {"000-0000,x", LineFault::none, "000-0000"},
      {"565-0871,\x81\x40\x9F\xFC\xE0\x80\xFC\x7E", LineFault::none, "565-0871"},
      {"565-0871,\x80\xA0\xA1\xDF\xFD\xFE\xFF", LineFault::none, "565-0871"},
      {"565-08a5,", LineFault::badForm, "565-0008"},
      {"565-0872\x91\xE5", LineFault::badForm, "565-0872"},
      {"5650873,x", LineFault::badForm, "565-0873"},
      {"565-874,x", LineFault::badForm, "565-0874"},
      {"565,x", LineFault::badForm, "565-0000"},
      {"56", LineFault::badForm, "056"},
      {"565-", LineFault::badForm, "565"},
      {"565    ,x", LineFault::badForm, "565-0000"},
      {"565 0871,x", LineFault::badForm, "565-0871"},
      {"565-0871 x", LineFault::badForm, "565-0871"},
      {"\t565-0871,x", LineFault::badForm, "056-65449"},
      {"9E9-0871,x", LineFault::badForm, "error 6"},
      {"565-0871,\x81", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\xFC", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\x81\x3F", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\x9F\x7F", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\xE0\xFD", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\x81\x81\x81", LineFault::cutCharacter, "565-0871"},
      // Texts of eight bytes and more, taken eight at a time.
      {"565-0871,\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F", LineFault::none, "565-0871"},
      {"565-0871,\x82\xA0 a\x82\xA0\x82\xA0\x82\xA0", LineFault::none, "565-0871"},
      {"565-0871,\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\x82\xA0\x82 \x82\xA0\x82\xA0\x82\xA0", LineFault::cutCharacter, "565-0871"},
      {"565-0871,\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xFF", LineFault::cutCharacter, "565-0871"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(readUserLine(c.line).fault, c.fault);
    const CodeFieldRead read = readCodeFieldOf(c.line);
    EXPECT_EQ(read.errorNumber != 0 ? "error " + std::to_string(read.errorNumber) : read.field,
              c.codeField);
  }
}

// The backslash is escaped too, so an escape cannot be mistaken for the line's own characters.
// Bytes are judged singly: 0x65 shows as e although it follows 0x83.
TEST(TextLineTest, ALineIsShownAsPrintableBytesCutShort) {
  EXPECT_EQ(showLineBytes("565-0871,a\\b"), "565-0871,a\\x5Cb");
  EXPECT_EQ(showLineBytes("565,\x83\x65\t"), "565,\\x83e\\x09");
  EXPECT_EQ(showLineBytes(std::string(30, 'y')), std::string(24, 'y') + "...");
}

}  // namespace
}  // namespace telvorin
