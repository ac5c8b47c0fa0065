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

std::string withBitChanged(std::string bytes, size_t bit) {
  bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
  return bytes;
}

// Every bit counts, in a whole word or in the tail, and so do the length
// (zero bytes at the end) and the order of the words. Changes of one or two
// bits anywhere in two words and a tail: a change in one word is never
// undone by one in the next.
TEST(ByteHashTest, OtherBytesGiveAnotherHash) {
  std::vector<std::string> variants = {"abcdefghABCDEFGH", "ABCDEFGHabcdefgh"};
  const std::string base(21, '\0');
  for (size_t length = 0; length <= base.size(); ++length) variants.emplace_back(length, '\0');
  for (size_t first = 0; first < 8 * base.size(); ++first) {
    const std::string once = withBitChanged(base, first);
    variants.push_back(once);
    for (size_t second = first + 1; second < 8 * base.size(); ++second) {
      variants.push_back(withBitChanged(once, second));
    }
  }
  std::set<uint64_t> hashes;
  for (const std::string& variant : variants) hashes.insert(hashOf(variant));
  EXPECT_EQ(hashes.size(), variants.size());
}

}  // namespace
}  // namespace telvorin
