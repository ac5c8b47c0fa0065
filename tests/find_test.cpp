// --find as a user runs it: keys and their matches on a small store, in a
// UTF-8 locale, the C locale and a Shift-JIS one, with the index and without, and beside
// other runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/iconv_support.h"
#include "tests/locale_support.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

// Test text in Shift-JIS, as glibc's CP932 converter gives it.
std::string sjis(std::string_view utf8) {
  return convertWhole(utf8, "CP932", "UTF-8").value();
}

// 髙 under both of its codes: the NEC-selected row and the IBM row.
const std::string kTallNec = "\xEE\xE0";
const std::string kTallIbm = "\xFB\xFC";

class FindTest : public ProgramRunTest {
 protected:
  // Two towns of 565-0871; prefix 565 goes on into block 2, which also holds
  // one without suffix; full-width letters, ヶ, 京区 (whose middle bytes are
  // those of 梛) and 髙 under both codes.
  static std::string findStore() {
    return blockOf({entry(1, 1, "A"), entry(565, 871, sjis("吹田市山田丘")),
                    entry(565, 871, sjis("吹田市山田西")), entry(565, 872, sjis("京区"))}) +
           blockOf({entry(565, 873, sjis("緑ヶ丘")), entry(565, -1, ""),
                    entry(600, 1, sjis("ＡＢＣ１丁目")), entry(600, 2, sjis("梛"))}) +
           blockOf({entry(700, 1, kTallNec + sjis("田")), entry(700, 2, kTallIbm + sjis("橋"))});
  }
  static constexpr char kIndex[] = "1,1\r\n2,565\r\n3,700\r\n";

  void makeFindStore() {
    writeFile(directory_ / "TELVORIN.DAT", findStore());
    writeFile(directory_ / "TELVORIN.CTR", kIndex);
  }

  RunResult find(std::vector<std::string> keys, const char* locale = "C.UTF-8") {
    keys.insert(keys.begin(), "--find");
    ChildSetting setting;
    setting.locale = locale;
    return finish(start(keys, "", "", setting));
  }
};

const std::string kYamadaOka = "565-0871,吹田市山田丘\n";
const std::string kYamadaNishi = "565-0871,吹田市山田西\n";
const std::string kKyoku = "565-0872,京区\n";
const std::string kMidori = "565-0873,緑ヶ丘\n";
const std::string kNoSuffix = "565     ,\n";
const std::string kAbc = "600-0001,ＡＢＣ１丁目\n";
const std::string kNagi = "600-0002,梛\n";

TEST_F(FindTest, KeysFindEveryMatchingEntryInStoreOrder) {
  makeFindStore();
  const struct {
    std::vector<std::string> keys;
    std::string lines;
  } cases[] = {
      {{"565-0871"}, kYamadaOka + kYamadaNishi},
      {{"5650871"}, kYamadaOka + kYamadaNishi},
      {{"〒５６５－０８７１"}, kYamadaOka + kYamadaNishi},
      {{"565ー0871"}, kYamadaOka + kYamadaNishi},
      {{"565-087"}, kYamadaOka + kYamadaNishi + kKyoku + kMidori},
      {{"565"}, kYamadaOka + kYamadaNishi + kKyoku + kMidori + kNoSuffix},
      {{"56"}, kYamadaOka + kYamadaNishi + kKyoku + kMidori + kNoSuffix},
      {{"600-0002", "565-0872"}, kKyoku + kNagi},
      {{"吹田市山田"}, kYamadaOka + kYamadaNishi},
      {{"ケ丘"}, kMidori},
      {{"ヶ丘"}, kMidori},
      {{"ABC1"}, kAbc},
      {{"ＡＢＣ1丁"}, kAbc},
      {{"梛"}, kNagi},
      {{"京区", "565-0871"}, kYamadaOka + kYamadaNishi + kKyoku},
      {{"髙"}, "700-0001,髙田\n700-0002,髙橋\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = find(c.keys);
    EXPECT_EQ(result.status, 0) << c.keys[0];
    EXPECT_EQ(result.output, c.lines) << c.keys[0];
    EXPECT_EQ(result.errorOutput, "") << c.keys[0];
  }
}

TEST_F(FindTest, NoMatchEndsWithStatusOneAndNoOutput) {
  makeFindStore();
  for (const char* key : {"000", "566", "565-0874", "abc", "大阪", "12345678", "565-"}) {
    const RunResult result = find({key});
    EXPECT_EQ(result.status, key == std::string("565-") ? 0 : 1) << key;
    if (key != std::string("565-")) {
      EXPECT_EQ(result.output, "") << key;
    }
  }
}

// Where the locale names no Japanese character set (C, POSIX, one the C
// library cannot load) the lines are UTF-8, and a key is read as UTF-8 where
// it is valid UTF-8, else as Shift-JIS; a Shift-JIS locale takes and gives
// the bytes as stored.
TEST_F(FindTest, TheCLocaleTakesAndGivesUtf8) {
  makeFindStore();
  const struct {
    std::string key;  // in UTF-8
    bool sentInShiftJis;
    std::string lines;
  } cases[] = {
      {"565-0871", false, kYamadaOka + kYamadaNishi},
      {"吹田市山田丘", false, kYamadaOka},
      {"ヶ丘", true, kMidori},
  };
  for (const char* locale : {"C", "POSIX", "xx_XX.NOWHERE"}) {
    for (const auto& c : cases) {
      const RunResult result = find({c.sentInShiftJis ? sjis(c.key) : c.key}, locale);
      EXPECT_EQ(result.status, 0) << locale << " " << c.lines;
      EXPECT_EQ(result.output, c.lines) << locale;
      EXPECT_EQ(result.errorOutput, "") << locale;
    }
  }
  const Path locales = root_ / "locales";
  if (!buildJapaneseLocale(locales, "SHIFT_JIS", "ja_JP.SJIS")) GTEST_SKIP() << "no localedef";
  for (const auto& c : cases) {
    const RunResult result =
        finish(start({"--find", sjis(c.key)}, "", "",
                     {.locale = "ja_JP.SJIS", .environment = {"LOCPATH=" + locales.string()}}));
    EXPECT_EQ(result.status, 0) << c.lines;
    EXPECT_EQ(result.output, sjis(c.lines));
  }
}

// A stored code that is no CP932 character is shown byte by byte as \xNN:
// a lone byte, an unassigned pair, a lead byte before a byte that cannot
// follow it, and one that ends the text.
TEST_F(FindTest, BytesThatAreNoCharacterAreShownAsEscapes) {
  writeFile(directory_ / "TELVORIN.DAT",
            blockOf({entry(565, 1,
                           "a\xFF"
                           "b"),
                     entry(565, 2, "\x85\x40" + sjis("田")), entry(565, 3, "\x82 \x80"),
                     entry(565, 4, sjis("山") + "\x82")}));
  const RunResult result = find({"565"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "565-0001,a\\xFFb\n565-0002,\\x85\\x40田\n565-0003,\\x82 \\x80\n"
            "565-0004,山\\x82\n");
}

// A suffix word the update never writes, of a suffix past 9999, is matched
// by the code field it shows: 16871 shows as 0871, 10871 as :871.
TEST_F(FindTest, ASuffixPastFourDigitsMatchesByTheFieldItShows) {
  writeFile(directory_ / "TELVORIN.DAT",
            blockOf({entry(565, 16871, "a"), entry(565, 10871, "b"), entry(565, 871, "c")}));
  for (const char* key : {"565-0871", "565-08", "5650"}) {
    const RunResult result = find({key});
    EXPECT_EQ(result.output, "565-0871,a\n565-0871,c\n") << key;
  }
}

// Block 3 holds an entry of 565 after those of 700, where the index sends no
// lookup of 565; without the index, or with one that a block read belies,
// every block is read. No run writes.
TEST_F(FindTest, ACodeGoesThroughTheIndexAndWithoutOneThroughEveryBlock) {
  const std::string stray = blockOf({entry(700, 1, "B"), entry(565, 9999, "X")});
  writeFile(directory_ / "TELVORIN.DAT", findStore().substr(0, 2 * 4096) + stray);
  writeFile(directory_ / "TELVORIN.CTR", kIndex);
  EXPECT_EQ(find({"565-9999"}).status, 1);
  const std::string stale = "1,1\r\n2,1\r\n3,700\r\n";
  for (const std::string& index : {std::string(), stale, std::string("1,1\r\n")}) {
    writeFile(directory_ / "TELVORIN.CTR", index);
    const RunResult result = find({"565-9999"});
    EXPECT_EQ(result.status, 0) << index;
    EXPECT_EQ(result.output, "565-9999,X\n") << index;
    EXPECT_EQ(file("TELVORIN.CTR"), index);
  }
  std::filesystem::remove(directory_ / "TELVORIN.CTR");
  EXPECT_EQ(find({"565-9999"}).status, 0);
  EXPECT_EQ(files(), std::vector<std::string>{"TELVORIN.DAT"});
}

// Where the index's prefixes go down beside the hit, the whole index file
// says where a code's blocks start, as an export starts there: from the
// last block whose first prefix is below the code's, here block 3.
TEST_F(FindTest, AnIndexThatGoesDownIsReadWhole) {
  writeFile(directory_ / "TELVORIN.DAT", blockOf({entry(1, 1, "A"), entry(565, 1, "P")}) +
                                             blockOf({entry(565, 2, "Q"), entry(700, 1, "R")}) +
                                             blockOf({entry(13, 1, "S"), entry(565, 3, "T")}));
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,565\r\n3,13\r\n");
  const RunResult result = find({"565"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "565-0003,T\n");
}

TEST_F(FindTest, ErrorsEndWithStatusTwoOnStandardError) {
  const RunResult missing = find({"565"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errorOutput,
            "telvorin: no TELVORIN.DAT here: run telvorin in the directory that holds it.\n");
  EXPECT_TRUE(files().empty());
  makeFindStore();
  const RunResult noKey = find({});
  EXPECT_EQ(noKey.status, 2);
  EXPECT_EQ(noKey.errorOutput,
            "telvorin: --find needs a key: a postal code (565-0871), the start of one (565), or "
            "address text.\n");
  // A blank key would match everything, also beside keys that are not.
  const std::vector<std::string> blankKeys[] = {{""},        {" "},          {"\t 　"},
                                                {"565", ""}, {"吹田", "  "}, {sjis("　")}};
  for (const std::vector<std::string>& keys : blankKeys) {
    const RunResult blank = find(keys);
    EXPECT_EQ(blank.status, 2) << keys.back();
    EXPECT_EQ(blank.output, "") << keys.back();
    EXPECT_EQ(blank.errorOutput,
              "telvorin: an empty --find key (or one of blanks only) would match every entry: "
              "give a postal code (565-0871), the start of one (565), or address text.\n")
        << keys.back();
  }
  // A run-time error: a link to another user's file, which is not followed.
  if (geteuid() != 0) return;
  writeFile(root_ / "other.ctr", kIndex);
  ASSERT_EQ(chown((root_ / "other.ctr").c_str(), 65534, 65534), 0);
  std::filesystem::remove(directory_ / "TELVORIN.CTR");
  std::filesystem::create_symlink(root_ / "other.ctr", directory_ / "TELVORIN.CTR");
  const RunResult refused = find({"565"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "");
  EXPECT_TRUE(refused.errorOutput.starts_with("Error 75 occurred in module TELVORIN at address "))
      << refused.errorOutput;
}

// The lock as another run holds it: an flock on the directory.
struct HeldLock {
  HeldLock(const std::filesystem::path& directory, int kind)
      : fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY)), held(flock(fd, kind | LOCK_NB) == 0) {}
  ~HeldLock() { close(fd); }
  int fd;
  bool held;
};

TEST_F(FindTest, FindsRunBesideEachOtherButNotBesideARunThatWrites) {
  makeFindStore();
  {
    const HeldLock reader(directory_, LOCK_SH);
    ASSERT_TRUE(reader.held);
    EXPECT_EQ(find({"565-0871"}).status, 0);
    const RunResult update = run({"all"});
    EXPECT_EQ(update.status, 70);
  }
  const HeldLock writer(directory_, LOCK_EX);
  ASSERT_TRUE(writer.held);
  const RunResult refused = find({"565-0871"});
  EXPECT_EQ(refused.status, 70);
  EXPECT_EQ(refused.output, "");
  EXPECT_NE(refused.errorOutput.find("another telvorin is working in this directory"),
            std::string::npos)
      << refused.errorOutput;
}

}  // namespace
}  // namespace telvorin
