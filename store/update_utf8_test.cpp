#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/run_state.h"
#include "store/update.h"
#include "tests/locale_support.h"
#include "tests/update_test_support.h"

namespace telvorin {
namespace {

std::string shiftJisOf(std::string_view utf8) {
  return convertWhole(utf8, "CP932", "UTF-8").value();
}

class UpdateUtf8Test : public UpdateTest {
 protected:
  // The block file and index an update packs from the full text file.
  std::string storePackedFrom(const std::string& text) {
    writeFileBytes(kBlockFileName, "");
    std::filesystem::remove(kOldBlockFileName);
    writeFileBytes(kFullTextFileName, text);
    startProgram();
    EXPECT_EQ(runUpdate(), UpdateOutcome::done);
    return readFileBytes(kBlockFileName) + "|" + readFileBytes(kIndexFileName);
  }

  // The update of the store's files, with the file saved as these bytes
  // beside them, refuses and changes nothing: the reason, rows 12 and 13
  // (given in UTF-8, "|" between them) and the plain line after its start.
  void expectRefused(const DirectoryFiles& storeFiles, const std::string& name,
                     const std::string& bytes, RefusalReason reason, const std::string& screenRows,
                     const std::string& plain) {
    DirectoryFiles before = storeFiles;
    before[name] = bytes;
    putDirectory(before);
    startProgram();
    screen = Screen{};
    clearMessagesLeft();
    names = OwnFiles{};
    scanOwnFiles(names);
    const UpdateResult result = updateStore(this->store, progress, names);
    ASSERT_EQ(result.outcome, UpdateOutcome::refused);
    EXPECT_EQ(result.refusal.reason, reason);
    showRefusal(screen, result.refusal);
    EXPECT_EQ(summaryOf(directoryFiles()), summaryOf(before));
    const std::string rows = shiftJisOf(screenRows);
    const size_t cut = rows.find('|');
    EXPECT_EQ(rowText(screen, 12, 1, cut), rows.substr(0, cut));
    EXPECT_EQ(rowText(screen, 13, 1, rows.size() - cut - 1), rows.substr(cut + 1));
    EXPECT_EQ(runState().messageLeft,
              "telvorin: update refused, nothing was changed: " + plain + "\n");
  }
};

// What an editor on Linux saves: the national data in UTF-8, with a byte
// order mark or without, with LF line ends or CR LF.
TEST_F(UpdateUtf8Test, NationalDataInUtf8PacksTheSameStoreAsInShiftJis) {
  const std::string national = [] {
    std::ifstream file(TELVORIN_SOURCE_DIR "/data/national.sjis.txt", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
  }();
  const std::string utf8 = convertWhole(national, "UTF-8", "CP932").value();
  ASSERT_NE(utf8, national);
  std::string utf8Lf = utf8;
  std::erase(utf8Lf, '\r');
  const std::string expected = storePackedFrom(national);
  EXPECT_EQ(storePackedFrom(utf8), expected);
  EXPECT_EQ(storePackedFrom("\xEF\xBB\xBF" + utf8Lf), expected);
  EXPECT_EQ(storePackedFrom("\xEF\xBB\xBF"
                            "001-0000,x\r\n"),
            storePackedFrom("001-0000,x\r\n"));
}

// A line of two-byte sequences only is UTF-8 (±) or two half-width kana
// (ﾂｱ): it waits for a line that decides, and is read as that one is; with
// none, as Shift-JIS.
TEST_F(UpdateUtf8Test, LinesThatCouldBeEitherAreReadAsTheFileIsDecided) {
  const std::string pair = "\xC2\xB1";        // ± in UTF-8, ﾂｱ in Shift-JIS
  const std::string north8 = "\xE5\x8C\x97";  // 北 in UTF-8
  const std::string northSjis = "\x96\x6B";   // 北 in Shift-JIS
  const std::string plusMinus = "\x81\x7D";   // ± in Shift-JIS
  const struct {
    std::string name;
    std::vector<std::string> lines;   // as saved
    std::vector<std::string> packed;  // as Shift-JIS
  } cases[] = {
      {"then UTF-8",
       {"001-0001,a", "001-0002," + pair, "", "001-0003,b", "001-0004," + north8},
       {"001-0001,a", "001-0002," + plusMinus, "", "001-0003,b", "001-0004," + northSjis}},
      {"then Shift-JIS",
       {"001-0001," + pair, "001-0002,b", "001-0003," + northSjis, "001-0004," + pair},
       {"001-0001," + pair, "001-0002,b", "001-0003," + northSjis, "001-0004," + pair}},
      {"never decided", {"001-0001," + pair, "001-0002,a"}, {"001-0001," + pair, "001-0002,a"}},
      {"UTF-8 first",
       {"001-0001," + north8, "001-0002," + pair},
       {"001-0001," + northSjis, "001-0002," + plusMinus}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(storePackedFrom(textOfLines(c.lines)), storePackedFrom(textOfLines(c.packed)));
  }
}

// A file the update cannot read as one encoding names the line, and the
// character with no Shift-JIS form: 𠮷 beyond the BMP, or the U+FFFD an
// editor left for a byte it could not read. Nothing changes.
TEST_F(UpdateUtf8Test, UnconvertibleAndMixedFilesAreRefusedWithNothingChanged) {
  const std::string sjisLine = "001-0000,\x96\x6B\x8A\x43\x93\xB9";  // 北海道 in Shift-JIS
  const struct {
    std::string name;
    std::vector<std::string> lines;
    RefusalReason reason;
    std::string screen;  // rows 12 and 13, in UTF-8 here
    std::string plain;
  } cases[] = {
      {kFullTextFileName,
       {"001-0001,a", "002-0001,吉𠮷"},
       RefusalReason::unconvertible,
       "TELVORIN.TXT の 2 行目: 11 文字目の U+20BB7 はシフトJISにない文字です。"
       "|データは何も変更していません。行を直してから、もう一度実行して下さい。",
       "line 2 of TELVORIN.TXT, read as UTF-8, has U+20BB7 at column 11, a character with no "
       "Shift-JIS form; mend the line and run the update again."},
      {"TELVORIN.565",
       {"565-0001,札幌", "", "565-0002,\xEF\xBF\xBD"},
       RefusalReason::unconvertible,
       "TELVORIN.565 の 3 行目: 10 文字目の U+FFFD はシフトJISにない文字です。"
       "|データは何も変更していません。行を直してから、もう一度実行して下さい。",
       "line 3 of TELVORIN.565, read as UTF-8, has U+FFFD at column 10, a character with no "
       "Shift-JIS form; mend the line and run the update again."},
      {kFullTextFileName,
       {"001-0001,a", sjisLine, "001-0002,札幌", sjisLine},
       RefusalReason::mixedEncoding,
       "TELVORIN.TXT: UTF-8 の行 (3 行目) とシフトJISの行 (2 行目) があります。"
       "|データは何も変更していません。一つの文字コードで保存し直して下さい。",
       "TELVORIN.TXT holds UTF-8 lines (the first is line 3) and lines that are not UTF-8 (the "
       "first is line 2); save it all in UTF-8 or all in Shift-JIS and run the update again."},
      {kFullTextFileName,
       {"\xEF\xBB\xBF"
        "001-0001,a",
        sjisLine},
       RefusalReason::mixedEncoding,
       "TELVORIN.TXT: UTF-8 の行 (1 行目) とシフトJISの行 (2 行目) があります。"
       "|データは何も変更していません。一つの文字コードで保存し直して下さい。",
       "TELVORIN.TXT holds UTF-8 lines (the first is line 1) and lines that are not UTF-8 (the "
       "first is line 2); save it all in UTF-8 or all in Shift-JIS and run the update again."},
  };
  makeStore({"001-0001,old", "565-0001,old"});
  const DirectoryFiles store = directoryFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    expectRefused(store, c.name, textOfLines(c.lines), c.reason, c.screen, c.plain);
  }
}

// A file another tool saved in another encoding is named by it, at its first
// line that shows it: UTF-16 (iconv -t UTF-16 writes a byte order mark), a
// NUL byte, EUC-JP (which as Shift-JIS may also look cut in two), and the
// 0xBF that vim writes for each character it cannot save in latin1.
TEST_F(UpdateUtf8Test, FilesOfOtherEncodingsAreRefusedWithNothingChanged) {
  const std::string line = "565-0802,大阪府吹田市青葉丘南\r\n";
  const std::string euc = convertWhole(line, "EUC-JP", "UTF-8").value();
  const std::string refusedRow = "|データは何も変更していません。";
  const struct {
    std::string bytes;
    std::string screen;  // rows 12 and 13, in UTF-8 here
    std::string plain;
  } cases[] = {
      {convertWhole(line, "UTF-16", "UTF-8").value(),
       "TELVORIN.565 の 1 行目: UTF-16 で保存されています。" + refusedRow +
           "シフトJISで保存してから、もう一度実行して下さい。",
       "line 1 of TELVORIN.565 "
       "(\"\\xFF\\xFE5\\x006\\x005\\x00-\\x000\\x008\\x000\\x002\\x00,\\x00'Y*"
       "\\x96...\") "
       "is UTF-16, which the update does not read; convert the file (iconv -f UTF-16 -t CP932 "
       "TELVORIN.565 > TELVORIN.565.sjis && mv TELVORIN.565.sjis TELVORIN.565) and run the "
       "update again."},
      {convertWhole(line, "UTF-16LE", "UTF-8").value(),
       "TELVORIN.565 の 1 行目: UTF-16 で保存されています。" + refusedRow +
           "シフトJISで保存してから、もう一度実行して下さい。",
       "line 1 of TELVORIN.565 "
       "(\"5\\x006\\x005\\x00-\\x000\\x008\\x000\\x002\\x00,\\x00'Y*\\x96\\x9C^"
       "...\") is "
       "UTF-16, which the update does not read; convert the file (iconv -f UTF-16LE -t CP932 "
       "TELVORIN.565 > TELVORIN.565.sjis && mv TELVORIN.565.sjis TELVORIN.565) and run the "
       "update again."},
      {std::string("565-0801,old\r\n565-0802,AB\0CD\r\n", 31),
       "TELVORIN.565 の 2 行目: NUL 文字 (0x00) があります。" + refusedRow +
           "行を直してから、もう一度実行して下さい。",
       "line 2 of TELVORIN.565 (\"565-0802,AB\\x00CD\") holds a NUL byte, where the store would "
       "cut its text short; mend the line and run the update again."},
      {"565-0801,old\r\n" + euc,
       "TELVORIN.565 の 2 行目: EUC-JP で保存されています。" + refusedRow +
           "シフトJISで保存してから、もう一度実行して下さい。",
       "line 2 of TELVORIN.565 (\"565-0802,\\xC2\\xE7\\xBA\\xE5\\xC9\\xDC\\xBF\\xE1\\xC5\\xC4\\xBB"
       "\\xD4\\xC0\\xC4\\xCD...\") is EUC-JP, not Shift-JIS; convert the file (iconv -f "
       "EUC-JP -t CP932 TELVORIN.565 > TELVORIN.565.sjis && mv TELVORIN.565.sjis TELVORIN.565) "
       "and run the update again."},
      {shiftJisOf("565-0805,ｿｿｿｿｿｿｿｿｿ\r\n"),
       "TELVORIN.565 の 1 行目: latin1 で保存できなかった文字の印 (ｿ) があります。" + refusedRow +
           "vim で :e ++enc=cp932 として開き直して下さい。",
       "line 1 of TELVORIN.565 (\"565-0805,ｿｿｿｿｿｿｿｿｿ\") holds "
       "bytes 0xBF where vim, reading the file as latin1, wrote the characters it could not "
       "save; open the file in vim with :e ++enc=cp932 and type them again, or export it again "
       "with --utf-8 to edit it in UTF-8, and run the update again."},
  };
  makeStore({"001-0001,old", "565-0001,old"});
  const DirectoryFiles store = directoryFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    expectRefused(store, "TELVORIN.565", c.bytes, RefusalReason::badLine, c.screen, c.plain);
  }
}

}  // namespace
}  // namespace telvorin
