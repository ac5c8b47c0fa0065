#include "store/lead_runs.h"

namespace telvorin {

// With the odd bits set above each lead-range byte, subtracting the
// lead-range bytes borrows through each run from its first byte: a run that
// begins at an even bit then holds the odd bits set, one that begins at an
// odd bit the even ones, and the bit after it is set where it was clear.
// The odd bits flipped back, that marks the leads of each run and the byte
// after a run of odd length; the lead-range bytes flipped, the trails.
uint64_t trailsOfLeads(LeadRunCarry& carry, uint64_t leads) {
  constexpr uint64_t kOddBits = 0xAAAAAAAAAAAAAAAA;
  // The first byte, a trail of the chunk before, leads nothing itself.
  const uint64_t pairing = leads & ~carry.odd;
  const uint64_t leadsAndOddEnds = ((pairing << 1 | kOddBits) - pairing) ^ kOddBits;
  const uint64_t trails = leadsAndOddEnds ^ (pairing | carry.odd);
  carry.odd = (leadsAndOddEnds & pairing) >> 63;
  return trails;
}

}  // namespace telvorin
