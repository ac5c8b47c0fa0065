// An export in UTF-8 and an update without an edit give back the store byte
// for byte: on the national data, and on random stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "services/cp932_chars.h"
#include "tests/iconv_support.h"
#include "tests/run_fixture.h"

namespace telvorin {
namespace {

// Every printable character of CP932 that comes back from UTF-8 the same,
// through glibc's converters both ways: ASCII, half-width kana, JIS X 0208,
// the IBM extensions and the user area, but for the lone ｿ.
std::vector<std::string> charactersThatComeBack() {
  std::vector<std::string> codes;
  for (int byte = 0x20; byte <= 0xDF; ++byte) {
    if (byte != 0x7F) codes.push_back({static_cast<char>(byte)});
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
  }
  std::erase_if(codes, [](const std::string& code) {
    // A lone ｿ beside two-byte characters is vim's latin1 mark, which the
    // update refuses.
    if (!isCp932LeadByte(static_cast<uint8_t>(code[0])) && code.find('\xBF') != code.npos) {
      return true;
    }
    const std::optional<std::string> utf8 = convertWhole(code, "UTF-8", "CP932");
    return !utf8 || convertWhole(*utf8, "CP932", "UTF-8") != code;
  });
  return codes;
}

std::vector<std::string> nationalLines() {
  std::istringstream national(
      ProgramRunTest::readFile(TELVORIN_SOURCE_DIR "/data/national.sjis.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(national, line);) lines.push_back(line + "\n");
  return lines;
}

// Lines of random prefixes and suffixes (some without), each a national text
// and random characters after it, some long, in prefix order.
std::string randomText(uint32_t seed, const std::vector<std::string>& national,
                       const std::vector<std::string>& characters) {
  std::mt19937 random(seed);
  std::vector<std::pair<int, std::string>> lines;
  for (int n = 0; n < 3000; ++n) {
    const int prefix = 1 + static_cast<int>(random() % 999);
    char code[10];
    if (random() % 8 == 0) {
      std::snprintf(code, sizeof code, "%03d     ,", prefix);
    } else {
      std::snprintf(code, sizeof code, "%03d-%04d,", prefix, static_cast<int>(random() % 10000));
    }
    std::string text = national[random() % national.size()].substr(9);
    text.resize(text.size() - 2);  // its CR LF
    const size_t added = random() % 50 == 0 ? 1500 : random() % 30;
    for (size_t i = 0; i < added; ++i) text += characters[random() % characters.size()];
    lines.emplace_back(prefix, code + text + "\r\n");
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& one, const auto& other) { return one.first < other.first; });
  std::string text;
  for (const auto& line : lines) text += line.second;
  return text;
}

class Utf8RoundTripTest : public ProgramRunTest {
 protected:
  // The store the update packs from the text, as the block file and index.
  std::string packStore(const std::string& text) {
    writeFile(directory_ / "TELVORIN.DAT", "");
    writeFile(directory_ / "TELVORIN.TXT", text);
    EXPECT_EQ(run({"update"}).status, 0);
    std::filesystem::remove(directory_ / "TELVORIN.OLD");
    return storeNow();
  }

  std::string storeNow() const { return file("TELVORIN.DAT") + "|" + file("TELVORIN.CTR"); }

  // The export in UTF-8 of the tail, then the update, each run alone.
  void expectRoundTrip(const std::vector<std::string>& tail) {
    SCOPED_TRACE(tail.back());
    const std::string before = storeNow();
    std::vector<std::string> arguments = {"--utf-8"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const RunResult exported = run(arguments);
    ASSERT_EQ(exported.status, 0) << exported.errorOutput;
    const RunResult updated = run({"update"});
    ASSERT_EQ(updated.status, 0) << updated.errorOutput;
    EXPECT_TRUE(storeNow() == before) << "the store changed";
    std::filesystem::remove(directory_ / "TELVORIN.OLD");
  }
};

TEST_F(Utf8RoundTripTest, NationalStoreComesBackByteForByte) {
  packStore(readFile(TELVORIN_SOURCE_DIR "/data/national.sjis.txt"));
  expectRoundTrip({"all"});
  expectRoundTrip({"1,565,999"});
}

TEST_F(Utf8RoundTripTest, RandomStoresComeBackByteForByte) {
  const std::vector<std::string> national = nationalLines();
  const std::vector<std::string> characters = charactersThatComeBack();
  ASSERT_GT(characters.size(), 9000u);
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const std::string text = randomText(seed, national, characters);
    packStore(text);
    expectRoundTrip({"all"});
    // The prefixes of the first, a middle and the last line.
    const auto prefixAt = [&](size_t at) {
      return text.substr(at == 0 ? 0 : text.rfind('\n', at - 1) + 1, 3);
    };
    const std::string list =
        prefixAt(0) + "," + prefixAt(text.size() / 2) + "," + prefixAt(text.size() - 1);
    expectRoundTrip({list});
  }
}

}  // namespace
}  // namespace telvorin
