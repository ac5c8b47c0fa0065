#include "store/lead_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace telvorin {
namespace {

// The places after odd runs, bit by bit, over chunks one after the other.
std::vector<uint64_t> placesByBits(const std::vector<uint64_t>& chunks) {
  std::vector<uint64_t> places(chunks.size(), 0);
  size_t run = 0;
  for (size_t bit = 0; bit < 64 * chunks.size(); ++bit) {
    if ((chunks[bit / 64] >> (bit % 64) & 1) != 0) {
      ++run;
      continue;
    }
    if (run % 2 == 1) places[bit / 64] |= uint64_t{1} << (bit % 64);
    run = 0;
  }
  return places;
}

std::vector<uint64_t> placesByCarry(const std::vector<uint64_t>& chunks) {
  LeadRunCarry carry;
  std::vector<uint64_t> places;
  for (const uint64_t leads : chunks) places.push_back(placesAfterOddLeadRuns(carry, leads));
  return places;
}

TEST(LeadRunsTest, TheByteAfterAnOddRunIsItsLastLeadsTrail) {
  const std::vector<std::vector<uint64_t>> cases = {
      {0b1},
      {0b11},
      {0b111, 0},
      {0b1011 << 2},
      {uint64_t{1} << 63, 0},                   // the trail in the next chunk
      {uint64_t{3} << 62, 0b1, 0},              // a run of three across chunks
      {~uint64_t{0}, ~uint64_t{0}, 0b1, 0},     // 129 lead-range bytes
      {~uint64_t{0} << 1, ~uint64_t{0}, 0b10},  // 127, then a run of one
  };
  for (const std::vector<uint64_t>& chunks : cases) {
    EXPECT_EQ(placesByCarry(chunks), placesByBits(chunks));
  }
  std::mt19937_64 random(25);
  for (int n = 0; n < 500; ++n) {
    std::vector<uint64_t> chunks(6);
    // Long runs as often as short ones: a few bits cleared from all set.
    for (uint64_t& chunk : chunks)
      chunk = n % 2 == 0 ? random() : ~(random() & random() & random());
    EXPECT_EQ(placesByCarry(chunks), placesByBits(chunks));
  }
}

}  // namespace
}  // namespace telvorin
