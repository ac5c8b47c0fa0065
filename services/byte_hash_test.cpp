#include "services/byte_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace telvorin {
namespace {

// The hash of the bytes given in three pieces, cut at first and second.
uint64_t hashInPieces(const std::string& bytes, size_t first, size_t second) {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  ByteHash hash;
  hashBytes(hash, at, first);
  hashBytes(hash, at + first, second - first);
  hashBytes(hash, at + second, bytes.size() - second);
  return finishHash(hash);
}

uint64_t hashOf(const std::string& bytes) {
  return hashInPieces(bytes, 0, 0);
}

TEST(ByteHashTest, TheSameBytesGiveOneHashHoweverTheyAreCut) {
  std::string bytes;
  for (int i = 0; i < 29; ++i) bytes.push_back(static_cast<char>(i * 37 + 1));
  const uint64_t whole = hashOf(bytes);
  for (size_t first = 0; first <= bytes.size(); ++first) {
    for (size_t second = first; second <= bytes.size(); ++second) {
      ASSERT_EQ(hashInPieces(bytes, first, second), whole) << first << " " << second;
    }
  }
}

// Every bit of every byte counts, in a whole word or in the tail, and so do
// the length (zero bytes at the end) and the order of the words.
TEST(ByteHashTest, OtherBytesGiveAnotherHash) {
  std::vector<std::string> variants = {"abcdefghABCDEFGH", "ABCDEFGHabcdefgh"};
  for (size_t length = 0; length <= 24; ++length) {
    const std::string zeros(length, '\0');
    variants.push_back(zeros);
    for (size_t at = 0; at < length; ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string flipped = zeros;
        flipped[at] = static_cast<char>(1 << bit);
        variants.push_back(flipped);
      }
    }
  }
  std::set<uint64_t> hashes;
  for (const std::string& variant : variants) hashes.insert(hashOf(variant));
  EXPECT_EQ(hashes.size(), variants.size());
}

}  // namespace
}  // namespace telvorin
