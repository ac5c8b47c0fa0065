#include "services/byte_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/byte_hash_stripes.h"

namespace telvorin {
namespace {

constexpr size_t kStripe = kHashStripeBytes;
constexpr size_t kBlock = kHashStripesPerBlock * kHashStripeBytes;

const uint8_t* bytesOf(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

// The hash of the bytes given in three pieces, cut at first and second.
uint64_t hashInPieces(HashForm form, const std::string& bytes, size_t first, size_t second) {
  ByteHash hash;
  hashBytesBy(form, hash, bytesOf(bytes), first);
  hashBytesBy(form, hash, bytesOf(bytes) + first, second - first);
  hashBytesBy(form, hash, bytesOf(bytes) + second, bytes.size() - second);
  return finishHash(hash);
}

uint64_t hashInPiecesOf(HashForm form, const std::string& bytes, size_t piece) {
  ByteHash hash;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    hashBytesBy(form, hash, bytesOf(bytes) + at, std::min(piece, bytes.size() - at));
  }
  return finishHash(hash);
}

uint64_t hashOf(const std::string& bytes) {
  ByteHash hash;
  hashBytes(hash, bytesOf(bytes), bytes.size());
  return finishHash(hash);
}

std::string patterned(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 37 + 1));
  return bytes;
}

// Every two cuts in six stripes and a tail, one cut anywhere in two blocks
// and a tail, and pieces of one size throughout, shorter and longer than a
// stripe and a block.
TEST(ByteHashTest, TheSameBytesGiveOneHashHoweverTheyAreCut) {
  const HashForm form = fastestHashForm();
  const std::string bytes = patterned(6 * kStripe + 13);
  const uint64_t whole = hashOf(bytes);
  for (size_t first = 0; first <= bytes.size(); ++first) {
    for (size_t second = first; second <= bytes.size(); ++second) {
      ASSERT_EQ(hashInPieces(form, bytes, first, second), whole) << first << " " << second;
    }
  }
  const std::string blocks = patterned(2 * kBlock + 100);
  const uint64_t blocksWhole = hashOf(blocks);
  for (size_t cut = 0; cut <= blocks.size(); ++cut) {
    ASSERT_EQ(hashInPieces(form, blocks, cut, cut), blocksWhole) << cut;
  }
  const size_t kPieces[] = {
      1,          5,      kStripe - 1, kStripe,   kStripe + 1, 2 * kStripe - 1, 2 * kStripe + 1,
      kBlock - 1, kBlock, kBlock + 1,  2 * kBlock};
  for (const size_t piece : kPieces) {
    EXPECT_EQ(hashInPiecesOf(form, blocks, piece), blocksWhole) << piece;
  }
}

class ByteHashFormTest : public testing::TestWithParam<HashForm> {};

// Lengths about the edges of a stripe and a block, every cut of a short
// input and random bytes in random pieces: each form gives the portable
// form's hash.
TEST_P(ByteHashFormTest, GivesThePortableHash) {
  const HashForm form = GetParam();
  if (!hasHashForm(form)) GTEST_SKIP() << "not on this machine";
  const auto portably = [](const std::string& bytes) {
    return hashInPieces(HashForm::portable, bytes, 0, 0);
  };
  std::mt19937 random(64);
  const size_t kLengths[] = {
      0,           1,    7,          8,      kStripe - 1, kStripe,    kStripe + 1,
      2 * kStripe, 1000, kBlock - 1, kBlock, kBlock + 1,  2 * kBlock, 3 * kBlock + 5 * kStripe + 9};
  for (const size_t length : kLengths) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    EXPECT_EQ(hashInPieces(form, bytes, 0, 0), portably(bytes)) << length;
  }
  const std::string shortBytes = patterned(3 * kStripe + 5);
  const uint64_t shortHash = portably(shortBytes);
  for (size_t first = 0; first <= shortBytes.size(); ++first) {
    for (size_t second = first; second <= shortBytes.size(); ++second) {
      ASSERT_EQ(hashInPieces(form, shortBytes, first, second), shortHash) << first << " " << second;
    }
  }
  for (int n = 0; n < 200; ++n) {
    std::string bytes(random() % (3 * kBlock), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    const size_t first = random() % (bytes.size() + 1);
    const size_t second = first + random() % (bytes.size() - first + 1);
    EXPECT_EQ(hashInPieces(form, bytes, first, second), portably(bytes)) << bytes.size();
    EXPECT_EQ(hashInPiecesOf(form, bytes, 1 + random() % (2 * kBlock)), portably(bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(EachVectorForm, ByteHashFormTest,
                         testing::Values(HashForm::sse2, HashForm::avx2),
                         [](const testing::TestParamInfo<HashForm>& info) {
                           return info.param == HashForm::sse2 ? "Sse2" : "Avx2";
                         });

std::string withBitChanged(std::string bytes, size_t bit) {
  bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
  return bytes;
}

// Runs of one byte of every length up to a block, a stripe and a tail: the
// length counts, in a whole stripe and in a tail.
void addRuns(std::set<std::string>& variants) {
  for (const char filler : {'\0', ' ', '\xFF'}) {
    for (size_t length = 0; length <= kBlock + kStripe + 20; ++length) {
      variants.emplace(length, filler);
    }
  }
}

// Changes of two bits in the first lanes of a stripe and the next: a change
// in one word is never undone by one in another, of its lane or another.
void addBitChanges(std::set<std::string>& variants) {
  const std::string lanes(70, '\0');
  for (size_t first = 0; first < 8 * lanes.size(); ++first) {
    const std::string once = withBitChanged(lanes, first);
    for (size_t second = first + 1; second < 8 * lanes.size(); ++second) {
      variants.insert(withBitChanged(once, second));
    }
  }
}

// Two bytes swapped, one byte left out or one put in, at every place.
void addMovedBytes(std::set<std::string>& variants) {
  std::string base;
  for (int i = 0; i < 70; ++i) base.push_back(static_cast<char>('A' + i % 50));
  for (size_t first = 0; first < base.size(); ++first) {
    for (size_t second = first + 1; second < base.size(); ++second) {
      std::string swapped = base;
      std::swap(swapped[first], swapped[second]);
      variants.insert(swapped);
    }
    variants.insert(std::string(base).erase(first, 1));
    variants.insert(std::string(base).insert(first, 1, '#'));
  }
}

// Every two units of `unit` bytes swapped in `size` bytes, each unit's bytes
// its own.
std::vector<std::string> withUnitsSwapped(size_t size, size_t unit) {
  std::string units;
  for (size_t i = 0; i < size; ++i) units.push_back(static_cast<char>('a' + i / unit));
  std::vector<std::string> swaps;
  for (size_t first = 0; first < size; first += unit) {
    for (size_t second = first + unit; second < size; second += unit) {
      std::string& swapped = swaps.emplace_back(units);
      std::swap_ranges(swapped.begin() + first, swapped.begin() + first + unit,
                       swapped.begin() + second);
    }
  }
  return swaps;
}

TEST(ByteHashTest, OtherBytesGiveAnotherHash) {
  std::set<std::string> variants = {"abcdefghABCDEFGH", "ABCDEFGHabcdefgh"};
  addRuns(variants);
  addBitChanges(variants);
  addMovedBytes(variants);
  for (std::string& swapped : withUnitsSwapped(2 * kStripe, 8)) variants.insert(swapped);
  std::set<uint64_t> hashes;
  for (const std::string& variant : variants) hashes.insert(hashOf(variant));
  EXPECT_EQ(hashes.size(), variants.size());
}

// One bit changed anywhere in two blocks and a tail of zeros; stripes
// swapped within a block and across the next, and whole blocks swapped:
// the keys of a stripe's place and the scramble of a block tell them apart.
// Each is unlike all the others, so their hashes are counted, not kept.
TEST(ByteHashTest, AChangeAnywhereInTheBlocksGivesAnotherHash) {
  const std::string zeros(2 * kBlock + 44, '\0');
  std::set<uint64_t> hashes = {hashOf(zeros)};
  size_t variants = 1;
  for (size_t bit = 0; bit < 8 * zeros.size(); ++bit, ++variants) {
    hashes.insert(hashOf(withBitChanged(zeros, bit)));
  }
  for (const auto& [size, unit] : {std::pair{2 * kBlock, kStripe}, std::pair{3 * kBlock, kBlock}}) {
    for (const std::string& swapped : withUnitsSwapped(size, unit)) {
      hashes.insert(hashOf(swapped));
      ++variants;
    }
  }
  EXPECT_EQ(hashes.size(), variants);
}

// A word with a half equal to its key's makes a product of zero whatever its
// other half is: the word itself, added to the lane beside, still counts.
TEST(ByteHashTest, AWordThatZeroesItsProductStillCounts) {
  struct Case {
    size_t place;
    size_t lane;
    unsigned keyedHalf;  // the shift of the half that is the key's
  };
  const Case cases[] = {{0, 3, 0}, {5, 6, 32}, {31, 0, 0}};
  for (const Case& c : cases) {
    const uint64_t key = kStripeKeys[c.place * kHashLanes + c.lane];
    const uint64_t keyedHalf = (key >> c.keyedHalf & 0xFFFFFFFF) << c.keyedHalf;
    std::set<uint64_t> hashes;
    for (unsigned bit = 0; bit < 32; ++bit) {
      const uint64_t word = keyedHalf | uint64_t{1} << (bit + 32 - c.keyedHalf);
      std::string bytes(kBlock, '\0');
      std::memcpy(bytes.data() + c.place * kStripe + c.lane * sizeof(word), &word, sizeof(word));
      hashes.insert(hashOf(bytes));
    }
    EXPECT_EQ(hashes.size(), 32u) << c.place << " " << c.lane;
  }
}

// Zero bytes for long after a change must not wear it away.
TEST(ByteHashTest, AChangeIsKeptThroughALongRunOfZeros) {
  const std::string zeros(1 << 16, '\0');
  std::set<uint64_t> hashes = {hashOf(zeros)};
  for (const size_t byte : {size_t{0}, kStripe - 1, kStripe, kBlock - 1, kBlock, 2 * kBlock + 7,
                            zeros.size() / 2, zeros.size() - kBlock - 1})
    hashes.insert(hashOf(withBitChanged(zeros, 8 * byte + byte % 8)));
  EXPECT_EQ(hashes.size(), 9u);
}

}  // namespace
}  // namespace telvorin
