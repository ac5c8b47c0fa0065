/*
 * Exports small stores made of packed blocks in UTF-8 and compares the text files left in the
 * directory, byte for byte, with the expected ones. One test covers exports that are accepted, the
 * other covers refusals, with the fields noted and the messages shown for them. The sample
 * characters differ in their UTF-8 length, since a file with two-byte characters but none of three
 * bytes is refused. Both tests list the directory only after the export has returned, and a full
 * text file left there must be removed before the next listing.
 */
#include "store/utf8_export.h"

#include <map>
#include <string>
#include <vector>

#include "services/files.h"
#include "services/run_state.h"
#include "services/utf8_form.h"
#include "store/export.h"
#include "tests/iconv_support.h"
#include "tests/test_blocks.h"

namespace telvorin {
namespace {

class Utf8ExportTest : public StoreTest {
 protected:
  // The text files the export left, once what it wrote has its names.
  std::map<std::string, std::string> textFilesAfter(const ExportRefusal& refusal) {
    // Order matters: files are closed first, then given their names, then listed. A refused export
    // has already called abandonRun, so there is nothing to commit.
    closeFiles();
    if (refusal.fault == ExportFault::none) commitPendingFiles();
    auto files = directoryFiles();
    // The store's own files are dropped, so that a whole-map comparison also catches an unexpected
    // text file.
    files.erase(kBlockFileName);
    files.erase(kIndexFileName);
    return files;
  }
};

// 北 in Shift-JIS and in UTF-8; half-width ｱ; Greek Α, two bytes in UTF-8.
constexpr char kNorth[] = "\x96\x6B";
constexpr char kNorth8[] = "\xE5\x8C\x97";
constexpr char kKana[] = "\xB1";
constexpr char kKana8[] = "\xEF\xBD\xB1";
constexpr char kAlpha[] = "\x83\x9F";
constexpr char kAlpha8[] = "\xCE\x91";

// A text of one character, one more than a short text of kanji holds.
std::string longText(const char* character) {
  std::string text;
  // The bound is inclusive, which gives the one character more: 17 in all, as the refusal at
  // column 27 below shows.
  for (size_t i = 0; i <= kMostShortKnownPairBytes / 2; ++i) text += character;
  return text;
}

TEST_F(Utf8ExportTest, WritesUtf8LinesWithLfOnly) {
  // Lines of kanji alone, short and long, before and after others in a run.
  openStore({packBlock({{1, suffixWordOf(1), std::string("a") + kNorth},
                        {1, suffixWordOf(2), longText(kNorth)},
                        {1, suffixWordOf(3), kNorth},
                        {565, suffixWordOf(871), kKana},
                        {565, 0, ""}}),
             packBlock({{999, 0xFFFF, std::string(kAlpha) + "\\~"}})});
  // Suffix word 0 comes out as blanks and 0xFFFF as 0000. Backslash and tilde must stay ASCII. The
  // two-byte Greek letter is accepted here because the same file also holds three-byte characters.
  const std::string all = std::string("001-0001,a") + kNorth8 + "\n001-0002," + longText(kNorth8) +
                          "\n001-0003," + kNorth8 + "\n565-0871," + kKana8 +
                          "\n565     ,\n999-0000," + kAlpha8 + "\\~\n";
  EXPECT_EQ(textFilesAfter(exportAllInUtf8(store, progress)),
            (std::map<std::string, std::string>{{kFullTextFileName, all}}));
  // Left in place, it would turn up in the listing of the next export.
  std::filesystem::remove(kFullTextFileName);
  // A file of ASCII only reads back the same, whatever the update takes it for.
  openStore({packBlock({{1, suffixWordOf(1), "a"}, {565, suffixWordOf(871), kNorth}})});
  // Prefix 7 has no entries but still gets an empty file, since each listed prefix opens its file
  // before its entries are walked.
  EXPECT_EQ(textFilesAfter(exportListInUtf8(store, progress, "1,565,7")),
            (std::map<std::string, std::string>{
                {"TELVORIN.001", "001-0001,a\n"},
                {"TELVORIN.007", ""},
                {"TELVORIN.565", std::string("565-0871,") + kNorth8 + "\n"}}));
}

// What would not come back through the update as it is stored writes no file
// and replaces none: the user's own TELVORIN.565 stays.
TEST_F(Utf8ExportTest, RefusesWhatWouldNotComeBackAndWritesNothing) {
  const std::string necSelected = "\xED\x40";  // comes back as the IBM 0xFA5C
  // Columns count characters, not bytes, and the text starts at column 10: after "ab" the bad
  // character is the third, so 10 + 3 - 1 = 12. With two bad entries the place is that of the
  // first, while entries counts both.
  const struct {
    const char* name;
    std::vector<TestEntry> entries;
    const char* selection;  // empty: the full export
    // Fields not named keep their defaults and are compared too, so a refusal of a whole file must
    // note no line, column or code.
    ExportRefusal refusal;
    std::string rows;  // 12 and 13 of the screen, in UTF-8 here
    std::string plain;
  } cases[] = {
      {"duplicate-mapped character",
       {{1, suffixWordOf(1), kNorth}, {565, suffixWordOf(871), "ab" + necSelected}},
       "",
       {.fault = ExportFault::changedByUtf8,
        .fileName = kFullTextFileName,
        .lineNumber = 2,
        .codeField = "565-0871",
        .column = 12,
        .code = 0xED40,
        .backAs = 0xFA5C,
        .entries = 1},
       "TELVORIN.TXT の 2 行目 (565-0871): 0xED40 は UTF-8 から 0xFA5C に戻ります。",
       "line 2 of TELVORIN.TXT (565-0871) has 0xED40 at column 12, which UTF-8 gives back as "
       "0xFA5C; export without --utf-8 and edit the file in Shift-JIS."},
      {"a long text's character after long and short kanji",
       {{1, suffixWordOf(1), longText(kNorth)},
        {565, suffixWordOf(871), kNorth},
        {565, suffixWordOf(872), longText(kNorth) + necSelected}},
       "",
       {.fault = ExportFault::changedByUtf8,
        .fileName = kFullTextFileName,
        .lineNumber = 3,
        .codeField = "565-0872",
        .column = 27,
        .code = 0xED40,
        .backAs = 0xFA5C,
        .entries = 1},
       "TELVORIN.TXT の 3 行目 (565-0872): 0xED40 は UTF-8 から 0xFA5C に戻ります。",
       "line 3 of TELVORIN.TXT (565-0872) has 0xED40 at column 27, which UTF-8 gives back as "
       "0xFA5C; export without --utf-8 and edit the file in Shift-JIS."},
      {"bytes that are no CP932, in two entries",
       {{565, 0, kNorth + std::string("\x80")}, {565, suffixWordOf(2), "\xFD"}},
       "1,565",
       {.fault = ExportFault::notShiftJis,
        .fileName = "TELVORIN.565",
        .lineNumber = 1,
        .codeField = "565     ",
        .column = 11,
        .code = 0x80,
        .entries = 2},
       "TELVORIN.565 の 1 行目 (565     ): 0x80 はシフトJISの文字ではありません。",
       "line 1 of TELVORIN.565 (565     ) has 0x80 at column 11, which is not Shift-JIS; 2 "
       "entries in all cannot go into UTF-8; export without --utf-8 and edit the file in "
       "Shift-JIS."},
      {"two-byte characters only",
       {{1, suffixWordOf(1), kNorth}, {565, suffixWordOf(1), kAlpha}},
       "1,565",
       {.fault = ExportFault::readAsShiftJis, .fileName = "TELVORIN.565"},
       "TELVORIN.565: 3 バイトの UTF-8 文字がなく、シフトJISとして読み戻されます。",
       "TELVORIN.565 would have no character of three UTF-8 bytes, and the update would read "
       "it as Shift-JIS; export it without --utf-8."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The user's file must come through with these very bytes, and no other text file may appear
    // beside it.
    const std::map<std::string, std::string> before = {{"TELVORIN.565", "565-0871,mine\r\n"}};
    for (const auto& [name, bytes] : before) writeFileBytes(name, bytes);
    openStore({packBlock(c.entries)});
    const ExportRefusal refusal = *c.selection == '\0'
                                      ? exportAllInUtf8(store, progress)
                                      : exportListInUtf8(store, progress, c.selection);
    // Compared field by field, as ExportRefusal declares no equality.
    EXPECT_EQ(refusal.fault, c.refusal.fault);
    EXPECT_EQ(refusal.fileName, c.refusal.fileName);
    EXPECT_EQ(refusal.lineNumber, c.refusal.lineNumber);
    EXPECT_EQ(refusal.codeField, c.refusal.codeField);
    EXPECT_EQ(refusal.column, c.refusal.column);
    EXPECT_EQ(refusal.code, c.refusal.code);
    EXPECT_EQ(refusal.backAs, c.refusal.backAs);
    EXPECT_EQ(refusal.entries, c.refusal.entries);
    EXPECT_EQ(textFilesAfter(refusal), before);
    // The message is compared whole below, so nothing from an earlier case may remain.
    clearMessagesLeft();
    showExportRefusal(screen, refusal);
    // The screen text is compared in CP932, so the length passed to rowText is that of the
    // converted row, not of the UTF-8 literal.
    const std::string row12 = *convertWhole(c.rows, "CP932", "UTF-8");
    const std::string row13 =
        *convertWhole("何も書き出していません。--utf-8 なしで書き出して下さい。", "CP932", "UTF-8");
    EXPECT_EQ(rowText(screen, 12, 1, row12.size()), row12);
    EXPECT_EQ(rowText(screen, 13, 1, row13.size()), row13);
    EXPECT_EQ(runState().messageLeft,
              "telvorin: UTF-8 export refused, nothing was written: " + c.plain + "\n");
    // The stored bytes go out as they are without --utf-8.
    openStore({packBlock(c.entries)});
    exportAll(store, progress);
    closeFiles();
    commitPendingFiles();
    // In each case the last entry is one that UTF-8 could not take, such as the single byte 0xFD,
    // here found unchanged before CR LF.
    EXPECT_NE(readFileBytes(kFullTextFileName).find(c.entries.back().text + "\r\n"),
              std::string::npos);
    // The next case expects the user's file alone.
    std::filesystem::remove(kFullTextFileName);
  }
}

}  // namespace
}  // namespace telvorin
