#include "services/utf8_form.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "tests/iconv_support.h"

namespace telvorin {
namespace {

class Utf8FormTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(canPutInUtf8()); }

  // The UTF-8 written, and what putInUtf8 says of the text.
  std::string put(std::string_view text, TextInUtf8& said) {
    std::string out(text.size() * kMostUtf8BytesPerByte, '\0');
    auto* start = reinterpret_cast<uint8_t*>(out.data());
    said = putInUtf8(text, start);
    out.resize(said.end - start);
    return out;
  }

  // What putKnownPairs, or putShortKnownPairs, wrote of the text; none
  // where it did not take it.
  std::optional<std::string> putKnown(std::string_view text, bool shortOnly) {
    std::string out(text.size() * kMostUtf8BytesPerByte, '\0');
    auto* start = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* const end =
        shortOnly ? putShortKnownPairs(text, start) : putKnownPairs(text, start);
    if (end == nullptr) return std::nullopt;
    return out.substr(0, end - start);
  }
};

TEST_F(Utf8FormTest, CharactersAndWhatRefusesThem) {
  const struct {
    const char* name;
    std::string text;
    std::string utf8;  // up to the fault
    bool nonAscii;
    bool longSequence;
    CharacterFault fault;
    int32_t column;
    uint16_t code;
    uint16_t backAs;
  } cases[] = {
      {"ascii, yen and tilde bytes", "a\\~", "a\\~", false, false, CharacterFault::none, 0, 0, 0},
      {"kanji", "\x96\x6B", "\xE5\x8C\x97", true, true, CharacterFault::none, 0, 0, 0},
      {"half-width kana", "\xB1", "\xEF\xBD\xB1", true, true, CharacterFault::none, 0, 0, 0},
      {"greek: two bytes", "\x83\x9F", "\xCE\x91", true, false, CharacterFault::none, 0, 0, 0},
      {"IBM extension", "\xFA\x5C", "\xE7\xBA\x8A", true, true, CharacterFault::none, 0, 0, 0},
      {"NEC-selected IBM extension", "x\xED\x40y", "x", false, false, CharacterFault::changedByUtf8,
       2, 0xED40, 0xFA5C},
      {"IBM not sign", "\xFA\x54", "", false, false, CharacterFault::changedByUtf8, 1, 0xFA54,
       0x81CA},
      {"IBM because", "\xFA\x5B", "", false, false, CharacterFault::changedByUtf8, 1, 0xFA5B,
       0x81E6},
      {"NEC row 13 nearly equal", "\x87\x90", "", false, false, CharacterFault::changedByUtf8, 1,
       0x8790, 0x81E0},
      {"byte 0x80", "\x82\xA0\x80", "\xE3\x81\x82", true, true, CharacterFault::notShiftJis, 2,
       0x80, 0},
      {"byte 0xFF", "\xFF", "", false, false, CharacterFault::notShiftJis, 1, 0xFF, 0},
      {"lead byte at the end", "ab\x82", "ab", false, false, CharacterFault::notShiftJis, 3, 0x82,
       0},
      {"lead byte before a blank", "\x82 ", "", false, false, CharacterFault::notShiftJis, 1,
       0x8220, 0},
      // Kanji met before go two at a time; the column still counts each.
      {"kanji known, then a byte between",
       "\x96\x6B\x96\x6B"
       "a\x96\x6B\x96\x6B\x96\x6B",
       "\xE5\x8C\x97\xE5\x8C\x97"
       "a\xE5\x8C\x97\xE5\x8C\x97\xE5\x8C\x97",
       true, true, CharacterFault::none, 0, 0, 0},
      {"kanji known, then a fault", "\x96\x6B\x96\x6B\x96\x6B\xED\x40",
       "\xE5\x8C\x97\xE5\x8C\x97\xE5\x8C\x97", true, true, CharacterFault::changedByUtf8, 4, 0xED40,
       0xFA5C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextInUtf8 said;
    EXPECT_EQ(put(c.text, said), c.utf8);
    EXPECT_EQ(said.nonAscii, c.nonAscii);
    EXPECT_EQ(said.longSequence, c.longSequence);
    EXPECT_EQ(said.fault, c.fault);
    EXPECT_EQ(said.faultColumn, c.column);
    EXPECT_EQ(said.faultCode, c.code);
    EXPECT_EQ(said.backAs, c.backAs);
  }
}

// Code by code, as the export converts, is the whole text through glibc's
// converters: the same UTF-8 where it comes back as it was, a fault where
// it does not; a text shown is the same UTF-8 wherever glibc converts it. Texts of any bytes, and
// of two-byte codes, which are mostly characters.
// Known kanji alone, each met before, in an odd or even count.
TEST_F(Utf8FormTest, PutsATextOfKanjiAloneByItsOwnLoop) {
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> utf8;  // none where it is not taken
  } cases[] = {
      {"none", "", ""},
      {"one", "\x96\x6B", "\xE5\x8C\x97"},
      {"three", "\x96\x6B\x82\xA0\x96\x6B", "\xE5\x8C\x97\xE3\x81\x82\xE5\x8C\x97"},
      {"four", "\x82\xA0\x82\xA0\x96\x6B\x96\x6B",
       "\xE3\x81\x82\xE3\x81\x82\xE5\x8C\x97\xE5\x8C\x97"},
      {"a byte between",
       "\x96\x6B"
       "a\x96\x6B",
       std::nullopt},
      {"a kanji never met before", "\x96\x6B\x88\x9F", "\xE5\x8C\x97\xE4\xBA\x9C"},
      {"a code that comes back as another", "\x96\x6B\xED\x40", std::nullopt},
      {"a cut kanji", "\x96\x6B\x96", std::nullopt},
      {"greek: two bytes", "\x83\x9F\x83\x9F", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out(c.text.size() * kMostUtf8BytesPerByte, '\0');
    auto* const start = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* const end = putKnownPairs(c.text, start);
    ASSERT_EQ(end != nullptr, c.utf8.has_value());
    if (end != nullptr) {
      EXPECT_EQ(out.substr(0, end - start), *c.utf8);
    }
  }
}

// Known kanji of each count up to some past the short texts' most, and each
// code that is none at the first, a middle and the last place: both puts of
// known kanji write what putInUtf8 does, the short one up to its most, or
// take nothing.
TEST_F(Utf8FormTest, PutsKnownKanjiOfEveryCountAsPutInUtf8) {
  // 亜, the IBM 髙, あ, ア, 北.
  const char* const known[] = {"\x88\x9F", "\xFA\x5C", "\x82\xA0", "\x83\x41", "\x96\x6B"};
  // ASCII, half-width kana, Greek of two UTF-8 bytes, the NEC-selected 0xED40
  // and NEC row 13's 0x8790 (back as 0xFA5C and 0x81E0), a cut kanji.
  const char* const others[] = {"ab", "\xB1\xB2", "\x83\x9F", "\xED\x40", "\x87\x90", "\x96"};
  constexpr size_t kMostCodes = kMostShortKnownPairBytes / 2 + 6;
  std::string text;
  for (size_t codes = 0; codes <= kMostCodes; text += known[codes++ % std::size(known)]) {
    SCOPED_TRACE(codes);
    TextInUtf8 said;
    const std::string utf8 = put(text, said);
    ASSERT_EQ(said.fault, CharacterFault::none);
    EXPECT_EQ(putKnown(text, false), utf8);
    const bool isShort = text.size() <= kMostShortKnownPairBytes;
    EXPECT_EQ(putKnown(text, true), isShort ? std::optional(utf8) : std::nullopt);
    if (codes == 0) continue;
    for (const char* other : others) {
      for (const size_t at : {size_t{0}, codes / 2, codes - 1}) {
        SCOPED_TRACE(testing::Message() << other << " at " << at);
        const std::string spoilt = std::string(text).replace(2 * at, 2, other);
        EXPECT_EQ(putKnown(spoilt, false), std::nullopt);
        EXPECT_EQ(putKnown(spoilt, true), std::nullopt);
      }
    }
  }
}

TEST_F(Utf8FormTest, AgreesWithGlibcOnWholeTexts) {
  std::mt19937 random(932);
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const bool pairs = round % 2 == 0;
    for (int n = random() % 12; n > 0; --n) {
      if (pairs) text += static_cast<char>(0x81 + random() % 0x7C);
      text += static_cast<char>(pairs ? 0x40 + random() % 0xBD : random() % 256);
    }
    SCOPED_TRACE(testing::PrintToString(text));
    const std::optional<std::string> utf8 = convertWhole(text, "UTF-8", "CP932");
    // Shown first, while most of its codes are new: they are learnt a run
    // at a time.
    if (utf8) {
      EXPECT_EQ(showInUtf8(text), *utf8);
    }
    const std::optional<std::string> back =
        utf8 ? convertWhole(*utf8, "CP932", "UTF-8") : std::nullopt;
    TextInUtf8 said;
    const std::string written = put(text, said);
    if (back == text) {
      EXPECT_EQ(said.fault, CharacterFault::none);
      EXPECT_EQ(written, *utf8);
    } else {
      EXPECT_NE(said.fault, CharacterFault::none);
      ++refused;
    }
  }
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace telvorin
