/*
 * Checks the wording of refusals against a table that pairs a hand-built refusal with the two
 * screen rows and the plain line it must produce. One loop sends each entry through the same
 * display functions that a real run calls, then reads the result back from the screen and from the
 * message kept in the run state. No update or export takes place, so the entries alone decide
 * which fields are set. The table holds its Japanese in UTF-8 while the screen holds Shift-JIS, so
 * the expected rows are converted just before they are compared. A reason or fault without an
 * entry in the table is not checked here.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "driver/store_jobs.h"
#include "services/run_state.h"
#include "tests/iconv_support.h"
#include "tests/screen_text.h"

namespace telvorin {
namespace {

// Builds the refusal for one faulty line, so that entries made with it differ only in the fault
// and a difference in their texts comes from the fault alone. The default code field is the
// written 56-0001 with its prefix filled up to three digits. Two expected texts rest on it: the
// one for cutCharacter says the line would be stored as 056-0001, and the one for otherPrefix says
// the prefix is 056, not 565. Changing the default means changing both.
UpdateRefusal badLine(LineFault fault, CodeFieldRead codeField = {"056-0001", 0}) {
  // The written line ends in the single byte 0x82, the first half of a two-byte Shift-JIS
  // character. The plain lines that quote it must show that byte as the four characters \x82,
  // which is why the table has a doubled backslash there. The texts for a prefix out of range, a
  // prefix out of order and a line too long do not quote the line at all.
  return {.reason = RefusalReason::badLine,
          .fileName = "TELVORIN.565",
          .fault = fault,
          .lineNumber = 3,
          .lineWritten = "56-0001,\x82",
          .codeField = codeField};
}

// A refusal and what it shows.
struct Case {
  // The alternative held here selects the display function in the test below. With both kinds in
  // one table, they share the same three comparisons.
  std::variant<UpdateRefusal, ExportRefusal> refusal;
  const char* reason;  // row 12 in UTF-8
  const char* advice;  // row 13 in UTF-8
  // Compared byte for byte without conversion, unlike the two rows above, so this text has to stay
  // plain ASCII.
  const char* plain;   // after "telvorin: "
};

// Some reasons appear twice because their wording depends on a value. One stray byte gives "1
// byte" and 100 give "100 bytes". With three prefix files, row 12 names the first and counts the
// other 2, while the plain line lists all three. U+00E9 is filled up to four digits and U+20BB7
// keeps its five. An export refusal with 4 entries adds a clause with the total, and one with 1
// entry leaves it out. Fields an entry does not name keep their defaults, so an entry should set
// each value its texts show.
const Case kCases[] = {
    {badLine(LineFault::prefixOutOfRange),
     "TELVORIN.565 の 3 行目: 郵便番号の前半が 1～999 の範囲外です。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 has a prefix outside 1 to 999; "
     "mend the line and run the update again."},
    {badLine(LineFault::prefixOutOfOrder),
     "TELVORIN.565 の 3 行目: 郵便番号の順序が逆になっています。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 has a prefix below the one of "
     "the line before; sort the file by its prefixes, which keeps the towns of a code in their "
     "order (LC_ALL=C sort -s -k1.1,1.3 -o TELVORIN.565 TELVORIN.565), or mend the line, and run "
     "the update again."},
    {badLine(LineFault::tooLong), "TELVORIN.565 の 3 行目: 行が長すぎます (4090 バイトまで)。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 has a text longer than 4090 "
     "bytes; mend the line and run the update again."},
    {badLine(LineFault::badForm), "TELVORIN.565 の 3 行目: 郵便番号欄の形が違います。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") does not "
     "begin with a code field and a comma: NNN-NNNN, for a code (565-0871,), or NNN and five "
     "blanks, for a prefix alone (565     ,); mend the line and run the update again."},
    {badLine(LineFault::cutCharacter), "TELVORIN.565 の 3 行目: 文字が途中で切れています。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") holds a "
     "Shift-JIS character cut in two; it would be stored as 056-0001 with the character broken; "
     "mend the line and run the update again."},
    {badLine(LineFault::otherPrefix), "TELVORIN.565 の 3 行目: 別の郵便番号の前半の行です。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") has the "
     "prefix 056, not 565; move the line to the text file of its prefix and run the update again."},
    {badLine(LineFault::utf16), "TELVORIN.565 の 3 行目: UTF-16 で保存されています。",
     "データは何も変更していません。シフトJISで保存してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") is UTF-16, "
     "which the update does not read; convert the file (iconv -f UTF-16 -t CP932 TELVORIN.565 > "
     "TELVORIN.565.sjis && mv TELVORIN.565.sjis TELVORIN.565) and run the update again."},
    {badLine(LineFault::utf16Le), "TELVORIN.565 の 3 行目: UTF-16 で保存されています。",
     "データは何も変更していません。シフトJISで保存してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") is UTF-16, "
     "which the update does not read; convert the file (iconv -f UTF-16LE -t CP932 TELVORIN.565 > "
     "TELVORIN.565.sjis && mv TELVORIN.565.sjis TELVORIN.565) and run the update again."},
    {badLine(LineFault::nulByte), "TELVORIN.565 の 3 行目: NUL 文字 (0x00) があります。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") holds a NUL "
     "byte, where the store would cut its text short; mend the line and run the update again."},
    {badLine(LineFault::eucJp), "TELVORIN.565 の 3 行目: EUC-JP で保存されています。",
     "データは何も変更していません。シフトJISで保存してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") is EUC-JP, "
     "not Shift-JIS; convert the file (iconv -f EUC-JP -t CP932 TELVORIN.565 > TELVORIN.565.sjis "
     "&& mv TELVORIN.565.sjis TELVORIN.565) and run the update again."},
    {badLine(LineFault::latin1Mark),
     "TELVORIN.565 の 3 行目: latin1 で保存できなかった文字の印 (ｿ) があります。",
     "データは何も変更していません。vim で :e ++enc=cp932 として開き直して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565 (\"56-0001,\\x82\") holds bytes "
     "0xBF where vim, reading the file as latin1, wrote the characters it could not save; open the "
     "file in vim with :e ++enc=cp932 and type them again, or export it again with --utf-8 to edit "
     "it in UTF-8, and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::changedWhileRead, .fileName = "TELVORIN.TXT"},
     "TELVORIN.TXT: 読み込み中に変更されました。",
     "データは何も変更していません。保存が済んでから、もう一度実行して下さい。",
     "update refused, nothing was changed: TELVORIN.TXT changed while it was read; run the update "
     "again once it is saved."},
    {UpdateRefusal{.reason = RefusalReason::bothKinds,
                   .fileName = "TELVORIN.TXT",
                   .prefixFiles = {"TELVORIN.565"}},
     "TELVORIN.TXT と TELVORIN.565 が一緒にあります。",
     "データは何も変更していません。編集のない方を消して、もう一度実行して下さい。",
     "update refused, nothing was changed: it reads TELVORIN.TXT or the prefix text files, not "
     "both, and both are here: TELVORIN.TXT TELVORIN.565; remove the ones that do not hold the "
     "edits and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::bothKinds,
                   .fileName = "TELVORIN.TXT",
                   .prefixFiles = {"TELVORIN.002", "TELVORIN.565", "TELVORIN.999"}},
     "TELVORIN.TXT と TELVORIN.002 ほか 2 個が一緒にあります。",
     "データは何も変更していません。編集のない方を消して、もう一度実行して下さい。",
     "update refused, nothing was changed: it reads TELVORIN.TXT or the prefix text files, not "
     "both, and both are here: TELVORIN.TXT TELVORIN.002 TELVORIN.565 TELVORIN.999; remove the "
     "ones that do not hold the edits and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::partBlock, .fileName = "TELVORIN.DAT", .strayBytes = 1},
     "TELVORIN.DAT: 末尾の 1 バイトがブロックの半端です。",
     "データは何も変更していません。正しい TELVORIN.DAT を戻して下さい。",
     "update refused, nothing was changed: the block file TELVORIN.DAT ends with a part block of 1 "
     "byte; put back a whole copy of TELVORIN.DAT and run the update again."},
    {UpdateRefusal{
         .reason = RefusalReason::partBlock, .fileName = "TELVORIN.DAT", .strayBytes = 100},
     "TELVORIN.DAT: 末尾の 100 バイトがブロックの半端です。",
     "データは何も変更していません。正しい TELVORIN.DAT を戻して下さい。",
     "update refused, nothing was changed: the block file TELVORIN.DAT ends with a part block of "
     "100 bytes; put back a whole copy of TELVORIN.DAT and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::unconvertible,
                   .fileName = "TELVORIN.565",
                   .lineNumber = 3,
                   .column = 5,
                   .character = 0x20BB7},
     "TELVORIN.565 の 3 行目: 5 文字目の U+20BB7 はシフトJISにない文字です。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565, read as UTF-8, has U+20BB7 at "
     "column 5, a character with no Shift-JIS form; mend the line and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::unconvertible,
                   .fileName = "TELVORIN.565",
                   .lineNumber = 3,
                   .column = 5,
                   .character = 0xE9},
     "TELVORIN.565 の 3 行目: 5 文字目の U+00E9 はシフトJISにない文字です。",
     "データは何も変更していません。行を直してから、もう一度実行して下さい。",
     "update refused, nothing was changed: line 3 of TELVORIN.565, read as UTF-8, has U+00E9 at "
     "column 5, a character with no Shift-JIS form; mend the line and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::mixedEncoding,
                   .fileName = "TELVORIN.565",
                   .lineNumber = 2,
                   .otherLineNumber = 7},
     "TELVORIN.565: UTF-8 の行 (2 行目) とシフトJISの行 (7 行目) があります。",
     "データは何も変更していません。一つの文字コードで保存し直して下さい。",
     "update refused, nothing was changed: TELVORIN.565 holds UTF-8 lines (the first is line 2) "
     "and lines that are not UTF-8 (the first is line 7); save it all in UTF-8 or all in Shift-JIS "
     "and run the update again."},
    {UpdateRefusal{.reason = RefusalReason::noConverter, .fileName = "TELVORIN.565"},
     "TELVORIN.565: UTF-8 をシフトJISに変換できません。",
     "データは何も変更していません。シフトJISで保存してから、もう一度実行して下さい。",
     "update refused, nothing was changed: TELVORIN.565 is UTF-8, and this system has no converter "
     "from UTF-8 to CP932; save it in Shift-JIS and run the update again."},
    {ExportRefusal{.fault = ExportFault::noConverter}, "シフトJISを UTF-8 に変換できません。",
     "何も書き出していません。--utf-8 なしで書き出して下さい。",
     "UTF-8 export refused, nothing was written: this system has no converter between CP932 and "
     "UTF-8; export without --utf-8."},
    {ExportRefusal{.fault = ExportFault::notShiftJis,
                   .fileName = "TELVORIN.565",
                   .lineNumber = 3,
                   .codeField = "565-0871",
                   .column = 12,
                   .code = 0x80,
                   .entries = 1},
     "TELVORIN.565 の 3 行目 (565-0871): 0x80 はシフトJISの文字ではありません。",
     "何も書き出していません。--utf-8 なしで書き出して下さい。",
     "UTF-8 export refused, nothing was written: line 3 of TELVORIN.565 (565-0871) has 0x80 at "
     "column 12, which is not Shift-JIS; export without --utf-8 and edit the file in Shift-JIS."},
    {ExportRefusal{.fault = ExportFault::changedByUtf8,
                   .fileName = "TELVORIN.565",
                   .lineNumber = 3,
                   .codeField = "565-0871",
                   .column = 12,
                   .code = 0xED40,
                   .backAs = 0xFA5C,
                   .entries = 4},
     "TELVORIN.565 の 3 行目 (565-0871): 0xED40 は UTF-8 から 0xFA5C に戻ります。",
     "何も書き出していません。--utf-8 なしで書き出して下さい。",
     "UTF-8 export refused, nothing was written: line 3 of TELVORIN.565 (565-0871) has 0xED40 at "
     "column 12, which UTF-8 gives back as 0xFA5C; 4 entries in all cannot go into UTF-8; export "
     "without --utf-8 and edit the file in Shift-JIS."},
    {ExportRefusal{.fault = ExportFault::readAsShiftJis, .fileName = "TELVORIN.TXT"},
     "TELVORIN.TXT: 3 バイトの UTF-8 文字がなく、シフトJISとして読み戻されます。",
     "何も書き出していません。--utf-8 なしで書き出して下さい。",
     "UTF-8 export refused, nothing was written: TELVORIN.TXT would have no character of three "
     "UTF-8 bytes, and the update would read it as Shift-JIS; export it without --utf-8."},
};

// The row's text without the blanks the window leaves after it.
std::string trimmedRow(const Screen& screen, int row) {
  // The text is in the screen's own Shift-JIS bytes, and blanks before the first character are
  // kept, so a row that starts in the wrong column does not match.
  std::string text = rowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Removing single bytes from the end cannot split a character, since 0x20 is never the second
  // byte of a Shift-JIS pair. A row of blanks alone comes back empty; the test for empty has to
  // come first, as back() on an empty string is undefined. An expected text that itself ended in a
  // blank could never match.
  return text;
}

// Every reason of a refused update or UTF-8 export: row 12, row 13 and the
// line on standard error, as a user sees them.
TEST(RefusalTextsTest, EachReasonShowsItsRowsAndPlainLine) {
  for (const Case& c : kCases) {
    // The expectations below do not say which entry they belong to, so the plain text is added to
    // their failure output to identify it. They are also non-fatal: a wrong row 12 still lets row
    // 13, the plain line and the later entries be checked.
    SCOPED_TRACE(c.plain);
    // A new screen for each entry, so that rows drawn for the one before cannot make this one
    // pass.
    Screen screen;
    // The run state outlives a pass of the loop, unlike the screen. Without this call, a line left
    // by an earlier entry could still be there when the message is compared as a whole.
    clearMessagesLeft();
    // get_if gives a null pointer when the entry holds the other kind, which sends it to the else
    // branch. That branch takes whatever is left to be an ExportRefusal: with a third type in the
    // variant, std::get would throw there, so a new type needs its own branch.
    if (const auto* update = std::get_if<UpdateRefusal>(&c.refusal)) {
      // The call runUpdate makes when the update is refused, so the test covers the drawing of the
      // rows and the message left, not just the building of the texts.
      showRefusal(screen, *update);
    } else {
      showExportRefusal(screen, std::get<ExportRefusal>(c.refusal));
    }
    // The target character set comes before the source, in the order iconv_open takes them. For
    // the latin1Mark entry, the half-width ｿ becomes the one byte 0xBF, the same byte its plain
    // line names.
    EXPECT_EQ(trimmedRow(screen, 12), convertWhole(c.reason, "CP932", "UTF-8").value());
    EXPECT_EQ(trimmedRow(screen, 13), convertWhole(c.advice, "CP932", "UTF-8").value());
    // The whole message has to match, so a second line, a missing line feed or a different head
    // fails. Starting from a std::string is what lets the char pointer be joined on with +.
    EXPECT_EQ(runState().messageLeft, std::string("telvorin: ") + c.plain + "\n");
  }
}

}  // namespace
}  // namespace telvorin
