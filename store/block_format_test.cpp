#include "store/block_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_blocks.h"

namespace telvorin {
namespace {

// Entries as stored, byte for byte, and their words read back from those bytes.
TEST(BlockFormat, EntriesEncodeLowByteFirstAndDecodeToTheirWords) {
  // Prefix 565 is 0x0235, stored 35 02; suffix 0871 is 0x0367, its complement 0xFC98, stored 98
  // FC. The length 5 is given because each literal begins with 0x00, and "ab" is appended apart
  // because it would otherwise continue the hex escape.
  const struct {
    EntryWords words;
    std::string text;
    std::string bytes;
  } cases[] = {
      {{565, suffixWordOf(871)}, "T", std::string("\0\x35\x02\x98\xFC", 5) + "T"},
      {{256, suffixWordOf(254)}, "", std::string("\0\x00\x01\x01\xFF", 5)},
      {{-1, 0xFFFF}, "ab", std::string("\0\xFF\xFF\xFF\xFF", 5) + "ab"},
      {{-32768, 0}, "\x82\xA0", std::string("\0\x00\x80\x00\x00", 5) + "\x82\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.prefix);
    // The filler makes a byte that encodeEntry leaves unwritten show up in the comparison.
    std::string entry(kEntryHeaderSize + c.text.size(), '?');
    encodeEntry(entry.data(), c.words, c.text);
    EXPECT_EQ(entry, c.bytes);
    // Decoding starts from the expected bytes, so matching mistakes in writing and reading cannot
    // cancel out.
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(prefixWordAt(bytes), c.words.prefix);
    EXPECT_EQ(suffixWordAt(bytes), c.words.suffixWord);
  }
}

// A block, its marks and its runs, each run as prefix, first and end entry.
struct WalkCase {
  const char* name;
  std::string block;
  std::vector<uint16_t> marks;  // every entry's, then where the last text ends
  std::vector<std::vector<int>> runs;
};

TEST(BlockWalk, FindsEachEntryFromTheMarkAfterTheLastText) {
  const int16_t kBlanks = 0x2020;
  // The first entry takes 4092 bytes, leaving four for the second: mark, prefix word 6 and half a
  // suffix word. That is enough for an entry with an empty text ending at 4096.
  const std::string cutSuffix =
      packEntries({{5, 0, std::string(kBlockSize - kEntryHeaderSize - 4, 'x')}}) +
      std::string("\0\x06\0\0", 4);
  const WalkCase cases[] = {
      {"runs of one prefix, the terminator last",
       packBlock({{5, 1, "a"}, {5, 2, "bc"}, {6, 0, ""}, {5, 3, "d"}}),
       {0, 6, 13, 18, 24, 4096},
       {{5, 0, 2}, {6, 2, 3}, {5, 3, 4}, {kBlanks, 4, 5}}},
      {"words holding 0x00 are no marks",
       packBlock({{256, suffixWordOf(254), "A"}, {257, 0, "B"}}),
       {0, 6, 12, 4096},
       {{256, 0, 1}, {257, 1, 2}, {kBlanks, 2, 3}}},
      {"no terminator: the last text runs to the block end",
       packBlock({{5, 1, "a"}}, false),
       {0, 4096},
       {{5, 0, 1}}},
      {"a suffix word cut off by the block end",
       cutSuffix,
       {0, 4092, 4096},
       {{5, 0, 1}, {6, 1, 2}}},
      {"blanks only", std::string(kBlockSize, ' '), {4096}, {}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.block.size(), static_cast<size_t>(kBlockSize));
    BlockWalk walk;
    walkEntries({reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size()}, walk);
    // The walk sets only entryCount + 1 marks, so the sizes must agree before that many are
    // compared.
    ASSERT_EQ(walk.entryCount + 1, c.marks.size());
    EXPECT_EQ(std::vector<uint16_t>(walk.marks.begin(), walk.marks.begin() + c.marks.size()),
              c.marks);
    std::vector<std::vector<int>> runs;
    for (size_t r = 0; r < walk.runCount; ++r) {
      runs.push_back({walk.runs[r].prefix, walk.runs[r].first, walk.runs[r].end});
    }
    EXPECT_EQ(runs, c.runs);
  }
}

// Runs that ascend by prefix hold no prefix twice, and the walks of the
// prefix take one run at most from such a block.
TEST(BlockWalk, TellsWhetherTheRunsAscend) {
  // The terminator's prefix 0x2020 is 8224: above 999, so it keeps a normal block ascending, but
  // below 9000. In 5, 6, 5 the later rise to 8224 does not restore the flag.
  const struct {
    const char* name;
    std::string block;
    bool ascend;
  } cases[] = {
      {"ascending, the terminator last", packBlock({{5, 1, "a"}, {5, 2, ""}, {999, 0, "b"}}), true},
      {"a prefix again after another", packBlock({{5, 1, "a"}, {6, 0, ""}, {5, 3, "d"}}), false},
      {"a lower prefix after a higher", packBlock({{7, 1, "a"}, {6, 0, ""}}), false},
      {"above the terminator's blanks", packBlock({{9000, 1, "a"}}), false},
      {"blanks only", std::string(kBlockSize, ' '), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockWalk walk;
    walkEntries({reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size()}, walk);
    EXPECT_EQ(walk.runsAscend, c.ascend);
  }
}

// The walk's masks of 0x00 bytes, by SSE2 and by the portable form, on
// pieces where a byte's bits alone tell 0x00 from the others.
TEST(BlockWalk, FindsTheSameZeroBytesPortably) {
  const struct {
    const char* name;
    std::string piece;
    uint64_t zeros;
  } cases[] = {
      {"none", std::string(kWalkPieceSize, ' '), 0},
      {"all", std::string(kWalkPieceSize, '\0'), ~uint64_t{0}},
      {"the first and the last", '\0' + std::string(kWalkPieceSize - 2, '\x80') + '\0',
       uint64_t{1} | uint64_t{1} << 63},
      {"beside 0x01, 0x80 and 0xFF",
       std::string("\x01\0\x80\0\xFF\0\x7F", 7) + std::string(kWalkPieceSize - 7, '\x01'),
       0b101010},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.piece.size(), kWalkPieceSize);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.piece.data());
    EXPECT_EQ(zeroBytesOf(bytes), c.zeros);
    EXPECT_EQ(zeroBytesPortably(bytes), c.zeros);
  }
}

}  // namespace
}  // namespace telvorin
