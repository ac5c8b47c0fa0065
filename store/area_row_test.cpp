/*
 * Holds the reading of a whole row at once against the field-by-field split, which serves as the
 * reference. Rows are built in UTF-8, turned into CP932 and then damaged in one place. A row that
 * is refused needs no further check, as refusal only sends it to the slower path; a row that is
 * accepted must give the same fields as the split. Without SSE2 every row is expected to be
 * refused.
 */
#include "store/area_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/shift_jis.h"
#include "store/csv_row.h"
#include "tests/iconv_support.h"

namespace telvorin {
namespace {

std::string cp932(std::string_view utf8) {
  return convertWhole(utf8, "CP932", "UTF-8").value();
}

// A KEN_ALL row of these texts, in CP932.
std::string rowOf(std::string_view town, std::string_view city = "札幌市中央区",
                  std::string_view tail = ",0,0,1,0,0,0") {
  return cp932(R"(01101,"064  ","0640941","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｱｻﾋｶﾞｵｶ","北海道",")" +
               std::string(city) + "\",\"" + std::string(town) + "\"" + std::string(tail));
}

// Steps by whole characters, as a plain search could match across two of them: in 83 81 69 the 81
// is the second byte of the first character, not the start of an opening parenthesis.
bool holdsPair(std::string_view text, std::string_view pair) {
  for (size_t at = 0; at + 1 < text.size(); at += shiftJisCodeLength(text, at)) {
    if (text.substr(at, 2) == pair) return true;
  }
  return false;
}

// Whether the row is read at once; where it is, the reader's split takes
// it whole with the same fields, and its texts are characters.
bool readAgreeing(std::string_view row) {
  AreaRow area;
  // A refused row ends here because area may be only partly filled.
  if (!readPlainAreaRow(row, area)) return false;
  CsvFields fields;
  EXPECT_TRUE(splitCsvRow(row, fields));
  EXPECT_EQ(fields.count, kAreaFields);
  EXPECT_EQ(area.codeField, fields.kept[kAreaCode]);
  EXPECT_EQ(area.mark, fields.kept[kAreaMark]);
  for (size_t i = 0; i < area.texts.size(); ++i) {
    EXPECT_EQ(area.texts[i], fields.kept[kAreaPrefecture + i]);
    EXPECT_EQ(shiftJisCharactersSpan(area.texts[i]), area.texts[i].size());
  }
  EXPECT_EQ(area.opens, holdsPair(area.texts[2], "\x81\x69"));
  EXPECT_EQ(area.closes, holdsPair(area.texts[2], "\x81\x6A"));
  // The expectations above do not stop the function, so true means only that the row was accepted;
  // a difference in the fields fails the test by itself.
  return true;
}

TEST(AreaRowTest, TheUsualRowsAreReadAtOnceAndTheOthersLeft) {
  const std::string usual = rowOf("旭ケ丘");
  // From UTF-8 to the bytes given.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string row = usual;
    // The bytes sought must occur in the usual row, or replace throws for a position past its end.
    // The new bytes are not converted, which lets a case put in half a character.
    const std::string bytes = cp932(from);
    return row.replace(row.find(bytes), bytes.size(), to);
  };
  // The towns reach each way scanPairs reads a text: 0 and 6 bytes in a chunk that ends with the
  // text, 16 in exactly one chunk, and 22 in two that overlap, the second from byte 6.
  const struct {
    std::string name;
    std::string row;
    bool plain;
  } cases[] = {
      {"usual", usual, true},
      {"an opening parenthesis", rowOf("一町目（大宮通椹木町下る"), true},
      {"both parentheses", rowOf("大通西（１～１９丁目）"), true},
      {"the closing one only", rowOf("入、丸太町通大宮東入）"), true},
      {"an empty town", rowOf(""), true},
      {"a town of 16 bytes", rowOf("以下に掲載がない"), true},
      {"a changed mark", rowOf("旭ケ丘", "札幌市中央区", ",0,0,1,0,2,6"), true},
      {"ASCII in a text", rowOf("旭ケ丘1"), false},
      {"half-width kana in a text", rowOf("ｱｲ旭ケ丘"), false},
      {"a quote inside the town", replaced("\",0,0,1", "\"\",0,0,1"), false},
      {"a comma inside the town", replaced("ケ", ","), false},
      {"a field of one quote", replaced("\"札幌市中央区\"", "\""), false},
      {"the first of one quote", replaced("\"ﾎｯｶｲﾄﾞｳ\"", "\""), false},
      {"the last of one quote", replaced("\"旭ケ丘\"", "\""), false},
      {"a quoted flag", replaced(",0,0,1,", ",\"0\",0,1,"), false},
      {"a field more", usual + ",0", false},
      {"a field less", usual.substr(0, usual.size() - 2), false},
      {"an old code of four", replaced("\"064  \"", "\"064 \""), false},
      {"an unquoted code", replaced("\"0640941\"", "0640941"), false},
      {"a reading unquoted", replaced("\"ｱｻﾋｶﾞｵｶ\"", cp932("ｱｻﾋｶﾞｵｶ")), false},
      {"a lead byte cut", replaced("丘", "\x83"), false},
      {"an odd text of lead bytes", replaced("旭ケ丘", "\x88\x88\x88"), false},
      {"two texts in one", replaced("\",\"旭ケ丘", "旭ケ丘"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAgreeing(c.row), c.plain && kReadsPlainAreaRows);
  }
  if (!kReadsPlainAreaRows) return;
  // The row needs a name that outlives area, whose views point into its bytes.
  const std::string both = rowOf("大通西（１～１９丁目）");
  AreaRow area;
  ASSERT_TRUE(readPlainAreaRow(both, area));
  EXPECT_EQ(area.texts[2], cp932("大通西（１～１９丁目）"));
  EXPECT_EQ(area.mark, "0");
}

// A comma or a quote at every place of rows of every length the window
// takes, and longer: read at once only as the reader's split reads them.
TEST(AreaRowTest, EveryPlaceOfACommaOrAQuoteAgrees) {
  for (size_t characters = 0; characters < 60; ++characters) {
    std::string town;
    for (size_t i = 0; i < characters; ++i) town += "あ";
    const std::string row = rowOf(town);
    // The row is 97 bytes with an empty town and grows by two a character: 27 characters make 151,
    // the longest row read at once, and 28 make 153.
    EXPECT_EQ(readAgreeing(row), kReadsPlainAreaRows && row.size() <= kMaxPlainAreaRow)
        << row.size();
    for (size_t at = 0; at < row.size(); ++at) {
      for (const char mark : {',', '"'}) {
        std::string marked = row;
        marked[at] = mark;
        SCOPED_TRACE(testing::Message() << characters << " characters, at " << at);
        // The answer is dropped since either is allowed here: a comma put where one already stood
        // leaves the row plain.
        readAgreeing(marked);
      }
    }
  }
}

}  // namespace
}  // namespace telvorin
