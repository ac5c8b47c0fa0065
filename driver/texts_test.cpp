/*
 * Checks the program's fixed Shift-JIS texts for valid encoding and for fitting the screen rows
 * they are shown in. Encoding is tested by one helper that tries to convert the bytes from CP932.
 * Widths are taken as byte counts, since a two-byte character fills two columns. The tests read
 * constants and share no state, so they can run in any order.
 */
#include "driver/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/help_text.h"
#include "driver/refusal_texts.h"
#include "tests/iconv_support.h"

namespace telvorin {
namespace {

// True when every byte of text is part of a valid Shift-JIS (CP932) character.
bool decodesAsShiftJis(std::string_view text) {
  // The converted UTF-8 text is dropped; only whether the conversion gave a value counts.
  return convertWhole(text, "UTF-8", "CP932").has_value();
}

TEST(TextsTest, UsageTextIs372BytesOfCrLfLines) {
  EXPECT_EQ(kUsageText.size(), 372u);
  EXPECT_TRUE(kUsageText.starts_with("\r\n\x82\xB1\x82\xCC"));
  // helpText() finds the last line by the CR LF before it, so the key prompt must stay a single
  // line that ends in CR LF.
  EXPECT_TRUE(kUsageText.ends_with("\r\n\r\n\t\t\t\t\tHit any key.\r\n"));
  EXPECT_TRUE(decodesAsShiftJis(kUsageText));
}

TEST(TextsTest, PromptLinesAreShiftJisAndFitTheirColumns) {
  const struct {
    const std::array<ScreenLine, 4>& lines;
    int lastColumns[4];
  } screens[] = {{kExportPromptLines, {78, 74, 62, 35}}, {kUpdatePromptLines, {74, 55, 78, 35}}};
  for (const auto& screen : screens) {
    for (size_t i = 0; i < 4; ++i) {
      const ScreenLine& line = screen.lines[i];
      EXPECT_TRUE(decodesAsShiftJis(line.text)) << i;
      // Columns count from 1: a text of 28 bytes at column 8 ends at 8 + 28 - 1 = 35.
      EXPECT_EQ(line.column + static_cast<int>(line.text.size()) - 1, screen.lastColumns[i]) << i;
    }
  }
  EXPECT_TRUE(decodesAsShiftJis(kMissingDataFileText));
  // The text follows the block file's name, and the 12 is the length of TELVORIN.DAT: 55 + 12 =
  // 67.
  EXPECT_EQ(kMissingDataFileText.size() + 12, 67u);
  EXPECT_EQ(kCompletionMark, "\x8A\xAE\x97\xB9");
}

// Read in an 80-column terminal, or a pager, in any locale.
TEST(TextsTest, HelpIsShiftJisLinesOfAtMost79Columns) {
  EXPECT_TRUE(decodesAsShiftJis(kHelpText));
  // The loop below measures only lines closed by LF, so an unclosed last line would escape it.
  EXPECT_TRUE(kHelpText.ends_with("\n"));
  size_t start = 0;
  for (size_t end = kHelpText.find('\n'); end != std::string_view::npos;
       start = end + 1, end = kHelpText.find('\n', start)) {
    const std::string_view line = kHelpText.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << line;
    // A tab is one byte but can move several columns, which would make the byte count above wrong
    // as a width.
    EXPECT_EQ(line.find_first_of("\r\t"), std::string_view::npos) << line;
  }
}

TEST(TextsTest, RefusalTextsAreShiftJis) {
  // The list is kept by hand: a new text is checked only once it is added here.
  for (const std::string_view text : {kLineOfText,           kLineNumberEndText,
                                      kChangedWhileReadText, kNothingChangedText,
                                      kMendTheLineText,      kAgainOnceSavedText,
                                      kBlockFileEndText,     kPartBlockText,
                                      kPutBackBlockFileText, kAndText,
                                      kBothHereText,         kAndOthersText,
                                      kOthersHereText,       kRemoveUneditedText,
                                      kCharacterAtText,      kNoShiftJisFormText,
                                      kUtf8LineText,         kShiftJisLineText,
                                      kBothEncodingsText,    kSaveInOneEncodingText,
                                      kNoConverterText,      kSaveInShiftJisText,
                                      kLineNumberCodeText,   kFromUtf8Text,
                                      kComesBackAsText,      kNotShiftJisText,
                                      kReadAsShiftJisText,   kNoUtf8ConverterText,
                                      kNothingWrittenText,   kReopenInVimText}) {
    EXPECT_TRUE(decodesAsShiftJis(text)) << text;
  }
  // Row 13 holds that nothing was changed and what to do, in 80 columns.
  for (const std::string_view advice :
       {kMendTheLineText, kAgainOnceSavedText, kRemoveUneditedText, kSaveInOneEncodingText,
        kSaveInShiftJisText, kReopenInVimText}) {
    // With kSaveInShiftJisText, for example, the row takes 30 + 49 = 79 columns.
    EXPECT_LE(kNothingChangedText.size() + advice.size(), 80u) << advice;
  }
  for (const LineFault fault : {LineFault::prefixOutOfRange, LineFault::prefixOutOfOrder,
                                LineFault::tooLong, LineFault::utf16, LineFault::utf16Le,
                                LineFault::nulByte, LineFault::eucJp, LineFault::latin1Mark}) {
    EXPECT_TRUE(decodesAsShiftJis(refusalScreenText(fault))) << static_cast<int>(fault);
  }
}

}  // namespace
}  // namespace telvorin
