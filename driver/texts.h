// The program's own texts, as the Shift-JIS bytes it shows and writes. The
// readable form of each stands in the comment above it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvorin {

// One line of a prompt screen.
struct ScreenLine {
  uint8_t attribute;
  uint8_t column;
  std::string_view text;
};

// The usage text, each line ended by CR LF.
inline constexpr std::string_view kUsageText =
    //
    "\r\n"
    // このプログラムはコマンドラインに何も指定しないで立ち上げれば結構です。
    "\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCD\x83R\x83}\x83\x93\x83h\x83\x89\x83"
    "C\x83\x93\x82\xC9\x89\xBD\x82\xE0\x8Ew\x92\xE8\x82\xB5\x82\xC8\x82\xA2\x82\xC5\x97\xA7\x82\xBF"
    "\x8F\xE3\x82\xB0\x82\xEA\x82\xCE\x8C\x8B\x8D\\\x82\xC5\x82\xB7\x81"
    "B\r\n"
    // もしコマンドラインを使用したい場合は、作成したい郵便番号を指定して下
    "\x82\xE0\x82\xB5\x83R\x83}\x83\x93\x83h\x83\x89\x83"
    "C\x83\x93\x82\xF0\x8Eg\x97p\x82\xB5\x82\xBD\x82\xA2\x8F\xEA\x8D\x87\x82\xCD\x81"
    "A\x8D\xEC\x90\xAC\x82\xB5\x82\xBD\x82\xA2\x97X\x95\xD6\x94\xD4\x8D\x86\x82\xF0\x8Ew\x92\xE8"
    "\x82\xB5\x82\xC4\x89\xBA\r\n"
    // さい。all で全部をテキストにします。
    "\x82\xB3\x82\xA2\x81"
    "Ball \x82\xC5\x91S\x95\x94\x82\xF0\x83"
    "e\x83L\x83X\x83g\x82\xC9\x82\xB5\x82\xDC\x82\xB7\x81"
    "B\r\n"
    //
    "\r\n"
    // 　update でテキスト化されたデータから、TELVORIN.DAT を更新します。
    "\x81@update \x82\xC5\x83"
    "e\x83L\x83X\x83g\x89\xBB\x82\xB3\x82\xEA\x82\xBD\x83"
    "f\x81[\x83^\x82\xA9\x82\xE7\x81"
    "ATELVORIN.DAT \x82\xF0\x8DX\x90V\x82\xB5\x82\xDC\x82\xB7\x81"
    "B\r\n"
    //
    "\r\n"
    // <TAB>例<TAB>telvorin
    "\t\x97\xE1\ttelvorin\r\n"
    // <TAB><TAB>telvorin all
    "\t\ttelvorin all\r\n"
    // <TAB><TAB>telvorin 565
    "\t\ttelvorin 565\r\n"
    // <TAB><TAB>telvorin 123,252,464,585,999
    "\t\ttelvorin 123,252,464,585,999\r\n"
    // <TAB><TAB>telvorin update
    "\t\ttelvorin update\r\n"
    //
    "\r\n"
    // <TAB><TAB><TAB><TAB><TAB>Hit any key.
    "\t\t\t\t\tHit any key.\r\n";

// The long options, which --help lists above the usage text's last line.
inline constexpr std::string_view kLongOptionsText =
    "\ttelvorin --find KEY...\tthe entries of a code (565-0871), the start of one\r\n"
    "\t\t\t\t(565) or address text, as text lines\r\n"
    "\ttelvorin --check\twhat is wrong with the store; changes nothing\r\n"
    "\r\n";

// What --help shows: the usage text with the long options above its last
// line, the key to hit. "?" keeps the usage text as it is.
inline std::string helpText() {
  const std::string usage(kUsageText);
  const size_t lastLine = usage.rfind("\r\n", usage.size() - 3) + 2;
  return usage.substr(0, lastLine) + std::string(kLongOptionsText) + usage.substr(lastLine);
}

// Follows the block file's name: run this program in the directory that holds it.
//  のあるディレクトリで、このプログラムを実行して下さい。
inline constexpr std::string_view kMissingDataFileText =
    " \x82\xCC\x82\xA0\x82\xE9\x83"
    "f\x83"
    "B\x83\x8C\x83N\x83g\x83\x8A\x82\xC5\x81"
    "A\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x89"
    "\xBA\x82\xB3\x82\xA2\x81"
    "B";

// Shown while the index is rebuilt from the blocks.
inline constexpr std::string_view kWaitText = "Just a minute!";

// A refused update, rows 12 and 13: the file, the line and the reason, for
// example "TELVORIN.565 の 3 行目: 郵便番号の順序が逆になっています。" or
// "TELVORIN.565: 読み込み中に変更されました。", then that nothing was changed
// and what to do now.
// " の "
inline constexpr std::string_view kLineOfText = " \x82\xCC ";
// " 行目: "
inline constexpr std::string_view kLineNumberEndText = " \x8D\x73\x96\xDA: ";
// ": 読み込み中に変更されました。"
inline constexpr std::string_view kChangedWhileReadText =
    ": \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86\x82\xC9\x95\xCF\x8D\x58\x82\xB3\x82\xEA\x82\xDC"
    "\x82\xB5\x82\xBD\x81\x42";
// データは何も変更していません。
inline constexpr std::string_view kNothingChangedText =
    "\x83\x66\x81\x5B\x83\x5E\x82\xCD\x89\xBD\x82\xE0\x95\xCF\x8D\x58\x82\xB5\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// 行を直してから、もう一度実行して下さい。
inline constexpr std::string_view kMendTheLineText =
    "\x8D\x73\x82\xF0\x92\xBC\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x81\x41\x82\xE0\x82\xA4\x88\xEA"
    "\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x42";
// 保存が済んでから、もう一度実行して下さい。
inline constexpr std::string_view kAgainOnceSavedText =
    "\x95\xDB\x91\xB6\x82\xAA\x8D\xCF\x82\xF1\x82\xC5\x82\xA9\x82\xE7\x81\x41\x82\xE0\x82\xA4"
    "\x88\xEA\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x42";

// ": 末尾の "
inline constexpr std::string_view kBlockFileEndText = ": \x96\x96\x94\xF6\x82\xCC ";
// " バイトがブロックの半端です。"
inline constexpr std::string_view kPartBlockText =
    " \x83o\x83"
    "C\x83g\x82\xAA\x83u\x83\x8D\x83"
    "b\x83N\x82\xCC\x94\xBC\x92[\x82\xC5\x82\xB7\x81"
    "B";
// 正しい TELVORIN.DAT を戻して下さい。
inline constexpr std::string_view kPutBackBlockFileText =
    "\x90\xB3\x82\xB5\x82\xA2 TELVORIN.DAT "
    "\x82\xF0\x96\xDF\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81"
    "B";
// A UTF-8 file the update cannot read, row 12: "TELVORIN.565 の 3 行目: 5 文字目の
// U+20BB7 はシフトJISにない文字です。", "TELVORIN.565: UTF-8 の行 (2 行目) と
// シフトJISの行 (7 行目) があります。" or "TELVORIN.565: UTF-8 をシフトJISに変換
// できません。"; row 13 after kNothingChangedText says what to do.
// " 文字目の "
inline constexpr std::string_view kCharacterAtText = " \x95\xB6\x8E\x9A\x96\xDA\x82\xCC ";
// " はシフトJISにない文字です。"
inline constexpr std::string_view kNoShiftJisFormText =
    " \x82\xCD\x83V\x83t\x83gJIS\x82\xC9\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xC5\x82\xB7\x81"
    "B";
// ": UTF-8 の行 ("
inline constexpr std::string_view kUtf8LineText = ": UTF-8 \x82\xCC\x8Ds (";
// " 行目) とシフトJISの行 ("
inline constexpr std::string_view kShiftJisLineText =
    " \x8Ds\x96\xDA) \x82\xC6\x83V\x83t\x83gJIS\x82\xCC\x8Ds (";
// " 行目) があります。"
inline constexpr std::string_view kBothEncodingsText =
    " \x8Ds\x96\xDA) \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81"
    "B";
// 一つの文字コードで保存し直して下さい。
inline constexpr std::string_view kSaveInOneEncodingText =
    "\x88\xEA\x82\xC2\x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xC5\x95\xDB\x91\xB6"
    "\x82\xB5\x92\xBC\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81"
    "B";
// ": UTF-8 をシフトJISに変換できません。"
inline constexpr std::string_view kNoConverterText =
    ": UTF-8 \x82\xF0\x83V\x83t\x83gJIS\x82\xC9\x95\xCF\x8A\xB7\x82\xC5\x82\xAB\x82\xDC"
    "\x82\xB9\x82\xF1\x81"
    "B";
// シフトJISで保存してから、もう一度実行して下さい。
inline constexpr std::string_view kSaveInShiftJisText =
    "\x83V\x83t\x83gJIS\x82\xC5\x95\xDB\x91\xB6\x82\xB5\x82\xC4\x82\xA9\x82\xE7\x81"
    "A\x82\xE0\x82\xA4\x88\xEA\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81"
    "B";
// Both kinds of text file, row 12: "TELVORIN.TXT と TELVORIN.565 が一緒にあります。",
// or with more prefix text files "TELVORIN.TXT と TELVORIN.001 ほか 2 個が一緒に
// あります。"; row 13 after kNothingChangedText says to remove the unedited ones.
// " と "
inline constexpr std::string_view kAndText = " \x82\xC6 ";
// " が一緒にあります。"
inline constexpr std::string_view kBothHereText =
    " \x82\xAA\x88\xEA\x8F\x8F\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42";
// " ほか "
inline constexpr std::string_view kAndOthersText = " \x82\xD9\x82\xA9 ";
// " 個が一緒にあります。"
inline constexpr std::string_view kOthersHereText =
    " \x8C\xC2\x82\xAA\x88\xEA\x8F\x8F\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42";
// 編集のない方を消して、もう一度実行して下さい。
inline constexpr std::string_view kRemoveUneditedText =
    "\x95\xD2\x8F\x57\x82\xCC\x82\xC8\x82\xA2\x95\xFB\x82\xF0\x8F\xC1\x82\xB5\x82\xC4"
    "\x81\x41\x82\xE0\x82\xA4\x88\xEA\x93\x78\x8E\xC0\x8D\x73\x82\xB5\x82\xC4\x89\xBA"
    "\x82\xB3\x82\xA2\x81\x42";

// 完了
inline constexpr std::string_view kCompletionMark = "\x8A\xAE\x97\xB9";

// Rows 10 to 13 of the export prompt.
inline constexpr std::array<ScreenLine, 4> kExportPromptLines = {{
    // テキスト・ファイルにする３桁の郵便番号を記入して下さい。コンマで区切れば複数の
    {0x07, 1,
     "\x83"
     "e\x83L\x83X\x83g\x81"
     "E\x83t\x83@\x83"
     "C\x83\x8B\x82\xC9\x82\xB7\x82\xE9\x82R\x8C\x85\x82\xCC\x97X\x95\xD6\x94\xD4\x8D\x86\x82\xF0"
     "\x8BL\x93\xFC\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81"
     "B\x83R\x83\x93\x83}\x82\xC5\x8B\xE6\x90\xD8\x82\xEA\x82\xCE\x95\xA1\x90\x94\x82\xCC"},
    // 番号を処理します。(ex. 001,325,565)。 [Enter] だけで全データを処理します。
    {0x07, 1,
     "\x94\xD4\x8D\x86\x82\xF0\x8F\x88\x97\x9D\x82\xB5\x82\xDC\x82\xB7\x81"
     "B(ex. 001,325,565)\x81"
     "B [Enter] \x82\xBE\x82\xAF\x82\xC5\x91S\x83"
     "f\x81[\x83^\x82\xF0\x8F\x88\x97\x9D\x82\xB5\x82\xDC\x82\xB7\x81"
     "B"},
    // 全データのテキスト化のためには、3.4MB ほどの空きが必要です。
    {0x02, 3,
     "\x91S\x83"
     "f\x81[\x83^\x82\xCC\x83"
     "e\x83L\x83X\x83g\x89\xBB\x82\xCC\x82\xBD\x82\xDF\x82\xC9\x82\xCD\x81"
     "A3.4MB \x82\xD9\x82\xC7\x82\xCC\x8B\xF3\x82\xAB\x82\xAA\x95K\x97v\x82\xC5\x82\xB7\x81"
     "B"},
    // [Esc] で何もせず終わります。
    {0x02, 8,
     "[Esc] \x82\xC5\x89\xBD\x82\xE0\x82\xB9\x82\xB8\x8FI\x82\xED\x82\xE8\x82\xDC\x82\xB7\x81"
     "B"},
}};

// Rows 10 to 13 of the update prompt.
inline constexpr std::array<ScreenLine, 4> kUpdatePromptLines = {{
    // テキスト化された郵便番号から、郵便番号データ (TELVORIN.DAT) を更新します。
    {0x07, 1,
     "\x83"
     "e\x83L\x83X\x83g\x89\xBB\x82\xB3\x82\xEA\x82\xBD\x97X\x95\xD6\x94\xD4\x8D\x86\x82\xA9\x82\xE7"
     "\x81"
     "A\x97X\x95\xD6\x94\xD4\x8D\x86\x83"
     "f\x81[\x83^ (TELVORIN.DAT) \x82\xF0\x8DX\x90V\x82\xB5\x82\xDC\x82\xB7\x81"
     "B"},
    // データ処理のためには、2.7MB ほどの空きが必要です。
    {0x02, 6,
     "\x83"
     "f\x81[\x83^\x8F\x88\x97\x9D\x82\xCC\x82\xBD\x82\xDF\x82\xC9\x82\xCD\x81"
     "A2.7MB \x82\xD9\x82\xC7\x82\xCC\x8B\xF3\x82\xAB\x82\xAA\x95K\x97v\x82\xC5\x82\xB7\x81"
     "B"},
    // [Enter] で始めます。スペース・キーで、データのテキスト化の方の処理に移ります。
    {0x07, 1,
     "[Enter] \x82\xC5\x8En\x82\xDF\x82\xDC\x82\xB7\x81"
     "B\x83X\x83y\x81[\x83X\x81"
     "E\x83L\x81[\x82\xC5\x81"
     "A\x83"
     "f\x81[\x83^\x82\xCC\x83"
     "e\x83L\x83X\x83g\x89\xBB\x82\xCC\x95\xFB\x82\xCC\x8F\x88\x97\x9D\x82\xC9\x88\xDA\x82\xE8\x82"
     "\xDC\x82\xB7\x81"
     "B"},
    // [Esc] で何もせず終わります。
    {0x02, 8,
     "[Esc] \x82\xC5\x89\xBD\x82\xE0\x82\xB9\x82\xB8\x8FI\x82\xED\x82\xE8\x82\xDC\x82\xB7\x81"
     "B"},
}};

}  // namespace telvorin
