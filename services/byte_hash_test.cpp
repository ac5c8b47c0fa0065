#include "services/byte_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace telvorin {
namespace {

const uint8_t* bytesOf(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

// The hash of the bytes given in three pieces, cut at first and second.
uint64_t hashInPieces(const std::string& bytes, size_t first, size_t second) {
  ByteHash hash;
  hashBytes(hash, bytesOf(bytes), first);
  hashBytes(hash, bytesOf(bytes) + first, second - first);
  hashBytes(hash, bytesOf(bytes) + second, bytes.size() - second);
  return finishHash(hash);
}

uint64_t hashOf(const std::string& bytes) {
  return hashInPieces(bytes, 0, 0);
}

// Over three turns of the hash and a tail: every two cuts, and pieces of one
// size throughout, shorter and longer than a turn of 128 bytes.
TEST(ByteHashTest, TheSameBytesGiveOneHashHoweverTheyAreCut) {
  std::string bytes;
  for (int i = 0; i < 397; ++i) bytes.push_back(static_cast<char>(i * 37 + 1));
  const uint64_t whole = hashOf(bytes);
  for (size_t first = 0; first <= bytes.size(); ++first) {
    for (size_t second = first; second <= bytes.size(); ++second) {
      ASSERT_EQ(hashInPieces(bytes, first, second), whole) << first << " " << second;
    }
  }
  for (const size_t piece : {1, 5, 31, 32, 33, 127, 128, 129, 256}) {
    ByteHash hash;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      hashBytes(hash, bytesOf(bytes) + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(finishHash(hash), whole) << piece;
  }
}

std::string withBitChanged(std::string bytes, size_t bit) {
  bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
  return bytes;
}

// Runs of one byte of every length up to two turns and a tail: the length
// counts, in a whole turn and in a tail.
void addRuns(std::set<std::string>& variants) {
  for (const char filler : {'\0', ' ', '\xFF'}) {
    for (size_t length = 0; length <= 300; ++length) variants.emplace(length, filler);
  }
}

// Changes of one bit anywhere in two turns and a tail of zeros, and of two
// bits in the first lanes of a turn: a change in one word is never undone
// by one in another, of its lane or another.
void addBitChanges(std::set<std::string>& variants) {
  const std::string base(300, '\0');
  for (size_t bit = 0; bit < 8 * base.size(); ++bit) variants.insert(withBitChanged(base, bit));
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
  // The bytes of one lane swapped with another's, in a turn and the next.
  std::string turns;
  for (int i = 0; i < 256; ++i) turns.push_back(static_cast<char>('a' + i / 32));
  for (size_t first = 0; first < turns.size(); first += 32) {
    for (size_t second = first + 32; second < turns.size(); second += 32) {
      std::string swapped = turns;
      std::swap_ranges(swapped.begin() + first, swapped.begin() + first + 32,
                       swapped.begin() + second);
      variants.insert(swapped);
    }
  }
}

TEST(ByteHashTest, OtherBytesGiveAnotherHash) {
  std::set<std::string> variants = {"abcdefghABCDEFGH", "ABCDEFGHabcdefgh"};
  addRuns(variants);
  addBitChanges(variants);
  addMovedBytes(variants);
  std::set<uint64_t> hashes;
  for (const std::string& variant : variants) hashes.insert(hashOf(variant));
  EXPECT_EQ(hashes.size(), variants.size());
}

// Zero bytes for long after a change must not wear it away.
TEST(ByteHashTest, AChangeIsKeptThroughALongRunOfZeros) {
  const std::string zeros(1 << 16, '\0');
  std::set<uint64_t> hashes = {hashOf(zeros)};
  for (const size_t bit : {0, 63, 64, 127, 200, 255, 256, 511, 767, 1023})
    hashes.insert(hashOf(withBitChanged(zeros, bit)));
  EXPECT_EQ(hashes.size(), 11u);
}

}  // namespace
}  // namespace telvorin
