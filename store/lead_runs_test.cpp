#include "store/lead_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace telvorin {
namespace {

// The trails, byte by byte over chunks one after the other: the byte after
// a lead, which is any lead-range byte that is no trail itself.
std::vector<uint64_t> trailsByBytes(const std::vector<uint64_t>& chunks) {
  std::vector<uint64_t> trails(chunks.size(), 0);
  bool afterLead = false;
  for (size_t bit = 0; bit < 64 * chunks.size(); ++bit) {
    const bool leadRange = (chunks[bit / 64] >> (bit % 64) & 1) != 0;
    if (afterLead) trails[bit / 64] |= uint64_t{1} << (bit % 64);
    afterLead = !afterLead && leadRange;
  }
  return trails;
}

std::vector<uint64_t> trailsByCarry(const std::vector<uint64_t>& chunks) {
  LeadRunCarry carry;
  std::vector<uint64_t> trails;
  for (const uint64_t leads : chunks) trails.push_back(trailsOfLeads(carry, leads));
  return trails;
}

TEST(LeadRunsTest, EveryLeadHasTheNextByteForItsTrail) {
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
    EXPECT_EQ(trailsByCarry(chunks), trailsByBytes(chunks));
  }
  std::mt19937_64 random(25);
  for (int n = 0; n < 500; ++n) {
    std::vector<uint64_t> chunks(6);
    // Long runs as often as short ones: a few bits cleared from all set.
    for (uint64_t& chunk : chunks)
      chunk = n % 2 == 0 ? random() : ~(random() & random() & random());
    EXPECT_EQ(trailsByCarry(chunks), trailsByBytes(chunks));
  }
}

}  // namespace
}  // namespace telvorin
