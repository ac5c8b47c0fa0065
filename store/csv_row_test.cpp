/*
 * Runs two row splitters, splitCsvRow and splitCsvRowPortably, side by side. The first test holds
 * both to a table of expected fields, counts and results. The second has no expected values: it
 * builds rows with marks at moving places and compares one splitter with the other.
 */
#include "store/csv_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvorin {
namespace {

// The count goes on past the fields kept, so it is capped here: a row of seventeen fields gives
// count 17 with sixteen kept.
std::vector<std::string_view> keptOf(const CsvFields& fields) {
  return {fields.kept.begin(), fields.kept.begin() + std::min(fields.count, kKeptCsvFields)};
}

TEST(CsvRowTest, SplitsQuotedAndPlainFields) {
  const std::string seventeen = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,\"q\"";
  // The stray quote is in the seventeenth field, which is not kept but must still fail the row.
  const std::string badLast = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q\"";
  const std::string long16 = "\"0123456789abcdef\",\"0123456789abcdef\",x";
  // Its last window ends at its end, over the closing quote and the comma.
  const std::string quoted48 = std::string(48, 'q');
  const std::string plain51 = std::string(51, 'p');
  // In these 102 bytes the closing quote is at 49 and the comma at 50, so the first 64 bytes and
  // the last 64, from 38, both hold them.
  const std::string past64 = "\"" + quoted48 + "\"," + plain51;
  const struct {
    std::string_view row;
    bool whole;
    std::vector<std::string_view> fields;
    size_t count;
  } cases[] = {
      {"01101,\"060  \",\"0600000\",0", true, {"01101", "060  ", "0600000", "0"}, 4},
      {"", true, {""}, 1},
      {"a,,\"\"", true, {"a", "", ""}, 3},
      {"a,", true, {"a", ""}, 2},
      {long16, true, {"0123456789abcdef", "0123456789abcdef", "x"}, 3},
      {past64, true, {quoted48, plain51}, 2},
      {seventeen,
       true,
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"},
       17},
      {"a,\"b", false, {"a", "\"b"}, 2},
      {"a,b\"c\",d", false, {"a", "b\"c\""}, 2},
      {"\"a\"b\",c", false, {"\"a\"b\""}, 1},
      {"\"", false, {"\""}, 1},
      {badLast,
       false,
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"},
       17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row));
    CsvFields wide;
    CsvFields portable;
    EXPECT_EQ(splitCsvRow(c.row, wide), c.whole);
    EXPECT_EQ(splitCsvRowPortably(c.row, portable), c.whole);
    EXPECT_EQ(keptOf(wide), c.fields);
    EXPECT_EQ(keptOf(portable), c.fields);
    EXPECT_EQ(wide.count, c.count);
    EXPECT_EQ(portable.count, c.count);
    // A failed row gives the index of the field at fault, the last one counted: a,b"c",d stops at
    // count 2 with badQuote 1.
    EXPECT_EQ(wide.badQuote, c.whole ? c.count : c.count - 1);
  }
}

// Every place of a comma and of a quote in a block and a window, and across
// them: the two scans find the same fields.
TEST(CsvRowTest, ScansAgreeOnEveryPlace) {
  for (size_t size = 0; size < 140; ++size) {
    for (size_t at = 0; at < size; ++at) {
      for (const char mark : {',', '"'}) {
        std::string row(size, 'x');
        row[at] = mark;
        // The second mark moves in from the end at half the pace: in size 100, at 10 puts it at
        // 94.
        row[size - 1 - at / 2] = mark;
        CsvFields wide;
        CsvFields portable;
        SCOPED_TRACE(row);
        EXPECT_EQ(splitCsvRow(row, wide), splitCsvRowPortably(row, portable));
        EXPECT_EQ(keptOf(wide), keptOf(portable));
        EXPECT_EQ(wide.count, portable.count);
        EXPECT_EQ(wide.badQuote, portable.badQuote);
      }
    }
  }
}

}  // namespace
}  // namespace telvorin
