/*
 * Feeds literal rows of the three postal files to the row reader and checks the records it
 * completes, or the fault at which it stops. Literals are UTF-8 and are turned to CP932 before a
 * row is read as Shift-JIS or a text is compared. One helper gathers the records of all rows
 * together with the reader that owns their texts, and another compares them with what is expected.
 * The tests cover split and unsplit area rows, rows converted from UTF-8, office rows, and each
 * bad row with its place.
 */
#include "store/postal_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/iconv_support.h"

namespace telvorin {
namespace {

// Makes input rows as well as expected texts, so a literal can be read here while the comparison
// is still of CP932 bytes.
std::string cp932(std::string_view utf8) {
  return convertWhole(utf8, "CP932", "UTF-8").value();
}

// The texts of the records are views into the chunks of the reader beside them, so the two must
// live together. Moving a Read is harmless: the chunks stay where they are.
struct Read {
  std::vector<PostalRecord> records;
  PostalReader reader;
};

// The rows as given (UTF-8) or, with inCp932, as Japan Post's Shift-JIS
// files have them.
Read readRows(const std::vector<std::string>& rows, bool inCp932 = true) {
  Read read;
  for (const std::string& row : rows) {
    // The converted row may be a temporary: the reader copies the texts of records into its
    // chunks, and those of a record still joining into strings of its own.
    const bool good = readPostalRow(read.reader, inCp932 ? cp932(row) : row);
    const std::span<PostalRecord> ready = readyRecordsOf(read.reader);
    read.records.insert(read.records.end(), ready.begin(), ready.end());
    // Only the count goes back to 0. clearReadyRecords would also start the text room again, and
    // the next row would write over the texts of the records already gathered.
    read.reader.readyRecords = 0;
    if (!good) break;
  }
  // After a fault the record still joining is left out. Finishing may itself complete a record,
  // which the second insert below picks up; without it that insert adds nothing, as the count is
  // already 0.
  if (read.reader.fault.fault == RowFault::none) finishPostalRows(read.reader);
  const std::span<PostalRecord> ready = readyRecordsOf(read.reader);
  read.records.insert(read.records.end(), ready.begin(), ready.end());
  return read;
}

struct Expected {
  // Written without leading zeros: "0660005" is read as the number 660005, and a literal 0660005
  // would be octal.
  int32_t code;
  std::string text;  // UTF-8
  int32_t rows = 1;
  RecordMark mark = RecordMark::none;
};

void expectRecords(const Read& read, const std::vector<Expected>& expected) {
  EXPECT_EQ(read.reader.fault.fault, RowFault::none) << "row " << read.reader.fault.row;
  // ASSERT rather than EXPECT, since the loop indexes both lists by the expected size. It leaves
  // only this function; the caller goes on with its other checks.
  ASSERT_EQ(read.records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.records[i].code, expected[i].code);
    EXPECT_EQ(read.records[i].text, cp932(expected[i].text));
    EXPECT_EQ(read.records[i].rows, expected[i].rows);
    EXPECT_EQ(read.records[i].mark, expected[i].mark);
  }
}

// This town opens a parenthesis that only the next row closes. The cut falls inside a phrase, so
// joining must add nothing between the two towns.
const std::string kKyotoFirst =
    R"r(26102,"602  ","6028134","ｷｮｳﾄﾌ","ｷｮｳﾄｼｶﾐｷﾞｮｳｸ","ｲｯﾁｮｳﾒ","京都府","京都市上京区",)r"
    R"r("一町目（大宮通椹木町下る、大宮通丸太町上る、椹木町通大宮西",0,0,0,0,0,0)r";
const std::string kKyotoSecond =
    R"r(26102,"602  ","6028134","ｷｮｳﾄﾌ","ｷｮｳﾄｼｶﾐｷﾞｮｳｸ","ｲｯﾁｮｳﾒ","京都府","京都市上京区",)r"
    R"r("入、丸太町通大宮東入）",0,0,0,0,0,0)r";
// Prefecture and city appear once, from the first row, then both towns back to back. The UTF-8
// test expects the same text from a single row.
const std::string kKyotoText =
    "京都府京都市上京区一町目（大宮通椹木町下る、大宮通丸太町上る、椹木町通大宮西入、丸太町通大宮東"
    "入"
    "）";

TEST(PostalRecordTest, AreaRowsMakeTheirEntries) {
  // Rows join only while a parenthesis is open: two rows of 0720819 without one stay two records.
  // Of the towns, 利島村一円 is dropped but 一円 alone is kept as a name, and the one with １～６６３ before
  // 番地がくる場合 stays because it does not end with the whole phrase の次に番地がくる場合.
  const struct {
    std::string name;
    std::vector<std::string> rows;
    std::vector<Expected> records;
    int32_t joined;
  } cases[] = {
      {"split rows with one reading repeated",
       {kKyotoFirst, kKyotoSecond,
        R"r(26102,"602  ","6028103","ｷｮｳﾄﾌ","ｷｮｳﾄｼｶﾐｷﾞｮｳｸ","ｲｯﾁｮｳﾒ(ﾏﾂﾔﾏﾁﾄﾞｵﾘﾃﾞﾐｽﾞｻｶﾞﾙ､ﾏﾂﾔﾏﾁﾄﾞｵﾘｼﾓﾀﾞﾁｳﾘｱｶﾞﾙ)","京都府","京都市上京区","一町目（松屋町通出水下る、松屋町通下立売上る）",0,0,0,0,0,0)r"},
       {{6028134, kKyotoText, 2},
        {6028103, "京都府京都市上京区一町目（松屋町通出水下る、松屋町通下立売上る）"}},
       1},
      {"three split rows, then the next code",
       {R"r(01224,"066  ","0660005","ﾎｯｶｲﾄﾞｳ","ﾁﾄｾｼ","ｷｮｳﾜ(88-2､271-10､343-2､404-1､427-","北海道","千歳市","協和（８８－２、２７１－１０、３４３－２、４０４－１、４２７－",1,0,0,0,0,0)r",
        R"r(01224,"066  ","0660005","ﾎｯｶｲﾄﾞｳ","ﾁﾄｾｼ","3､431-12､443-6､608-2､641-8､814､842-","北海道","千歳市","３、４３１－１２、４４３－６、６０８－２、６４１－８、８１４、８４２－",1,0,0,0,0,0)r",
        R"r(01224,"066  ","0660005","ﾎｯｶｲﾄﾞｳ","ﾁﾄｾｼ","5､1137-3､1392､1657､1752ﾊﾞﾝﾁ)","北海道","千歳市","５、１１３７－３、１３９２、１６５７、１７５２番地）",1,0,0,0,0,0)r",
        R"r(01224,"06911","0691182","ﾎｯｶｲﾄﾞｳ","ﾁﾄｾｼ","ｷｮｳﾜ(ｿﾉﾀ)","北海道","千歳市","協和（その他）",1,0,0,0,0,0)r"},
       {{660005,
         "北海道千歳市協和（８８－２、２７１－１０、３４３－２、４０４－１、４２７－３、４３１－１"
         "２、"
         "４４３－６、６０８－２、６４１－８、８１４、８４２－５、１１３７－３、１３９２、１６５７"
         "、"
         "１７５２番地）",
         3},
        {691182, "北海道千歳市協和（その他）"}},
       1},
      {"two records of one code, not split",
       {R"r(01215,"072  ","0720819","ﾎｯｶｲﾄﾞｳ","ﾋﾞﾊﾞｲｼ","ｷｮｳﾚﾝﾁｮｳﾋｶﾞｼ","北海道","美唄市","共練町東",0,0,0,1,0,0)r",
        R"r(01215,"072  ","0720819","ﾎｯｶｲﾄﾞｳ","ﾋﾞﾊﾞｲｼ","ｷｮｳﾚﾝﾁｮｳﾆｼ","北海道","美唄市","共練町西",0,0,0,1,0,0)r"},
       {{720819, "北海道美唄市共練町東"}, {720819, "北海道美唄市共練町西"}},
       0},
      {"towns that are none, and those that are",
       {R"r(01101,"060  ","0600000","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ","北海道","札幌市中央区","以下に掲載がない場合",0,0,0,0,0,0)r",
        R"r(28219,"66913","6691536","ﾋｮｳｺﾞｹﾝ","ｻﾝﾀﾞｼ","ｻﾝﾀﾞｼﾉﾂｷﾞﾆﾊﾞﾝﾁｶﾞｸﾙﾊﾞｱｲ","兵庫県","三田市","三田市の次に番地がくる場合",0,0,0,0,0,0)r",
        R"r(13362,"10003","1000301","ﾄｳｷｮｳﾄ","ﾄｼﾏﾑﾗ","ﾄｼﾏﾑﾗｲﾁｴﾝ","東京都","利島村","利島村一円",0,0,0,0,0,0)r",
        R"r(25443,"52203","5220317","ｼｶﾞｹﾝ","ｲﾇｶﾐｸﾞﾝﾀｶﾞﾁｮｳ","ｲﾁｴﾝ","滋賀県","犬上郡多賀町","一円",0,0,0,0,0,0)r",
        R"r(19442,"40902","4090142","ﾔﾏﾅｼｹﾝ","ｷﾀﾂﾙｸﾞﾝｺｽｹﾞﾑﾗ","ｺｽｹﾞﾑﾗﾉﾂｷﾞﾆ1-663ﾊﾞﾝﾁｶﾞｸﾙﾊﾞｱｲ","山梨県","北都留郡小菅村","小菅村の次に１～６６３番地がくる場合",1,0,0,0,0,0)r",
        R"r(01101,"060  ","0600042","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｵｵﾄﾞｵﾘﾆｼ(1-19ﾁｮｳﾒ)","北海道","札幌市中央区","大通西（１～１９丁目）",1,0,1,0,0,0)r"},
       {{600000, "北海道札幌市中央区"},
        {6691536, "兵庫県三田市"},
        {1000301, "東京都利島村"},
        {5220317, "滋賀県犬上郡多賀町一円"},
        {4090142, "山梨県北都留郡小菅村小菅村の次に１～６６３番地がくる場合"},
        {600042, "北海道札幌市中央区大通西（１～１９丁目）"}},
       0},
      {"the marks of a difference file",
       {R"r(11221,"340  ","3400021","ｻｲﾀﾏｹﾝ","ｿｳｶｼ","ﾃｼﾛﾁｮｳ","埼玉県","草加市","手代町",0,0,0,0,2,6)r",
        R"r(11221,"340  ","3400021","ｻｲﾀﾏｹﾝ","ｿｳｶｼ","ﾃｼﾛﾁｮｳ","埼玉県","草加市","手代町",0,0,1,0,1,5)r"},
       {{3400021, "埼玉県草加市手代町", 1, RecordMark::deletion},
        {3400021, "埼玉県草加市手代町", 1, RecordMark::change}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = readRows(c.rows);
    expectRecords(read, c.records);
    // Counts joined records, not rows: the three rows of 0660005 add 1.
    EXPECT_EQ(read.reader.joinedRecords, c.joined);
    EXPECT_EQ(read.reader.kind, PostalKind::area);
  }
}

// utf_ken_all has one record a row, which converts to the bytes of KEN_ALL.
TEST(PostalRecordTest, Utf8RowsAreConvertedAsGlibcConvertsThem) {
  const std::string row =
      R"r(26102,"602  ","6028134","キョウトフ","キョウトシカミギョウク","イッチョウメ","京都府",)r"
      R"r("京都市上京区","一町目（大宮通椹木町下る、大宮通丸太町上る、椹木町通大宮西入、丸太町通大宮)r"
      R"r(東入）",0,0,0,0,0,0)r";
  // The wave dash and the minus in their JIS forms, U+301C and U+2212.
  const std::string waves =
      R"r(01646,"08936","0893672","ホッカイドウ","ナカガワグンホンベツチョウ",)r"
      R"r("オイナウシ（６７−４−１１３−７バンチ）","北海道","中川郡本別町",)r"
      "\"\xE8\xBF\xBD\xE5\x90\x8D\xE7\x89\x9B\xEF\xBC\x88\xEF\xBC\x96\xEF\xBC\x97\xE2\x88\x92\xEF"
      "\xBC\x94"
      "\xE3\x80\x9C\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x93\xE2\x88\x92\xEF\xBC\x97\xE7\x95\xAA\xE5\x9C"
      "\xB0"
      "\xEF\xBC\x89\",1,0,0,0,0,0";
  // The mark is taken off the first row only, and must change neither the kind nor the records.
  for (const std::string& bom : {std::string(), std::string(kByteOrderMark)}) {
    const Read read = readRows({bom + row, waves}, false);
    // The expected text has the full-width forms of the dash and minus; both forms must come out
    // as the same CP932 bytes.
    expectRecords(read, {{6028134, kKyotoText},
                         {893672, "北海道中川郡本別町追名牛（６７－４～１１３－７番地）"}});
    EXPECT_EQ(read.reader.kind, PostalKind::areaInUtf8);
  }
}

TEST(PostalRecordTest, AnOfficeIsItsAddressThenItsName) {
  const Read read = readRows({
      R"r(01101,"ｴﾇｴｲﾁｹｲｻﾂﾎﾟﾛｷﾖﾃﾝﾎｳｿｳｷﾖｸ","ＮＨＫ札幌拠点放送局","北海道","札幌市中央区","北一条西","９丁目１－５（札幌中央郵便局私書箱第２９号）","0608703","060  ","札幌中央",1,0,0)r",
      R"r(07203,"ﾄｳﾎｸｱﾙﾌﾚﾂｻ ｶﾌﾞｼｷｶﾞｲｼﾔ","東北アルフレッサ　株式会社","福島県","郡山市","喜久田町卸","１丁目４６－１（郡山卸町郵便局私書箱第３５７号）","9638676","963  ","郡山",1,0,5)r",
  });
  // The name gets its own full-width parentheses even after an address that ends with one. Here 5
  // deletes, where an area row has 2.
  expectRecords(read, {{608703,
                        "北海道札幌市中央区北一条西９丁目１－５（札幌中央郵便局私書箱第２９号）（Ｎ"
                        "ＨＫ札幌拠点放送局）"},
                       {9638676,
                        "福島県郡山市喜久田町卸１丁目４６－１（郡山卸町郵便局私書箱第３５７号）（東"
                        "北アルフレッサ　株式会社）",
                        1, RecordMark::deletion}});
  EXPECT_EQ(read.reader.kind, PostalKind::office);
}

TEST(PostalRecordTest, ABadRowStopsTheReadingWhereItIs) {
  const std::string good =
      R"r(01101,"064  ","0640941","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｱｻﾋｶﾞｵｶ","北海道","札幌市中央区","旭ケ丘",0,0,1,0,0,0)r";
  const std::string goodUtf8 =
      R"r(01101,"064  ","0640941","ホッカイドウ","サッポロシチュウオウク","アサヒガオカ","北海道","札幌市中央区","旭ケ丘",0,0,1,0,0,0)r";
  // Changes the first match only. A text that is not found makes replace throw, so a case cannot
  // pass by leaving its row unchanged.
  const auto replaced = [](std::string row, std::string_view from, std::string_view to) {
    return row.replace(row.find(from), from.size(), to);
  };
  // A good row comes first where the fault needs a known kind: a field less or a stray quote in
  // row 1 would be unknownKind instead. A colon and a slash are the neighbours of the digits in
  // ASCII: 0x3A has the high half of a digit and is refused only once 6 is added, giving 0x40,
  // while 0x2F fails at once.
  const struct {
    std::string name;
    std::vector<std::string> rows;
    bool inCp932;
    // Members left out are zero or empty and are compared too, so a fault must not fill what it
    // does not use. A fault of the whole row has field 1, as fail adds 1 to its default of 0.
    PostalFault fault;
  } cases[] = {
      {"no kind", {"01101,\"060  \",\"0600000\""}, true, {RowFault::unknownKind, 1, 1}},
      {"no row at all", {"PK\x03\x04\"\x14"}, false, {RowFault::unknownKind, 1, 1}},
      {"a field less",
       {good, replaced(good, ",0,0,0", ",0,0")},
       true,
       {RowFault::fieldCount, 2, 1, 14}},
      {"a quote inside",
       {good, replaced(good, "旭ケ丘", "旭\"ケ丘")},
       true,
       {RowFault::quoting, 2, 9}},
      {"a code of six digits",
       {replaced(good, "0640941", "064094")},
       true,
       {RowFault::code, 1, 3, 0, "064094"}},
      {"a code with a letter",
       {replaced(good, "0640941", "064094l")},
       true,
       {RowFault::code, 1, 3, 0, "064094l"}},
      {"a code with a colon",
       {replaced(good, "0640941", "064094:")},
       true,
       {RowFault::code, 1, 3, 0, "064094:"}},
      {"a code with a slash",
       {replaced(good, "0640941", "/640941")},
       true,
       {RowFault::code, 1, 3, 0, "/640941"}},
      {"a code of prefix 000",
       {replaced(good, "0640941", "0000941")},
       true,
       {RowFault::code, 1, 3, 0, "0000941"}},
      {"a character cut",
       {cp932(good), replaced(cp932(good), cp932("旭ケ丘"), cp932("旭ケ") + "\x83")},
       false,
       {RowFault::notShiftJis, 2, 9, 0, "0x83", 3}},
      {"a lead byte before no trail byte",
       {cp932(good), replaced(cp932(good), cp932("旭ケ丘"), cp932("旭ケ") + "\x81\x7F")},
       false,
       {RowFault::notShiftJis, 2, 9, 0, "0x817F", 3}},
      {"a byte that begins no code",
       {cp932(good), replaced(cp932(good), cp932("旭ケ丘"), cp932("旭ケ") + "\xA0" + cp932("丘"))},
       false,
       {RowFault::notShiftJis, 2, 9, 0, "0xA0", 3}},
      {"a control byte",
       {replaced(good, "旭ケ丘", "旭\tケ丘")},
       true,
       {RowFault::notShiftJis, 1, 9, 0, "0x09", 2}},
      {"no Shift-JIS form",
       {goodUtf8, replaced(goodUtf8, "旭ケ丘", "旭ケ丘\xF0\x9F\x8D\xA3")},
       false,
       {RowFault::noCp932Form, 2, 9, 0, "", 4, U'\U0001F363'}},
      {"a Shift-JIS row in UTF-8", {goodUtf8, cp932(goodUtf8)}, false, {RowFault::notUtf8, 2, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows = c.rows;
    if (c.inCp932) {
      for (std::string& row : rows) row = cp932(row);
    }
    // Rows are already in their final bytes; some are broken on purpose and could not go through
    // cp932, which takes UTF-8.
    const Read read = readRows(rows, false);
    const PostalFault& fault = read.reader.fault;
    EXPECT_EQ(fault.fault, c.fault.fault);
    EXPECT_EQ(fault.row, c.fault.row);
    EXPECT_EQ(fault.field, c.fault.field);
    EXPECT_EQ(fault.count, c.fault.count);
    EXPECT_EQ(fault.shown, c.fault.shown);
    // In characters, not bytes: before the bad 0x83 stand 旭ケ, four bytes, which the count passes
    // in two steps from 1 to 3.
    EXPECT_EQ(fault.column, c.fault.column);
    EXPECT_EQ(fault.character, c.fault.character);
  }
}

}  // namespace
}  // namespace telvorin
