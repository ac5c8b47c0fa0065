#include "store/lead_runs.h"

namespace telvorin {

// A 1 added at a run's first bit carries through the run to the bit after
// it: with the runs that begin at even bits added apart from those that
// begin at odd ones, the bit reached tells the run's length by its parity.
// A run going on from the chunk before counts as beginning at bit 0 when
// its length so far was even, and at an odd bit when it was odd.
uint64_t placesAfterOddLeadRuns(LeadRunCarry& carry, uint64_t leads) {
  constexpr uint64_t kEvenBits = 0x5555555555555555;
  const uint64_t starts = leads & ~(leads << 1);
  const uint64_t evenStartBits = kEvenBits ^ carry.odd;
  const uint64_t evenStarts = starts & evenStartBits;
  const uint64_t oddStarts = starts & ~evenStartBits;
  const uint64_t evenReached = (leads + evenStarts) & ~leads;
  uint64_t oddCarried = leads + oddStarts;
  const uint64_t overflow = oddCarried < leads ? 1 : 0;
  // A run of odd length that ended with the chunk before: its trail is bit 0.
  oddCarried |= carry.odd;
  carry.odd = overflow;
  const uint64_t oddReached = oddCarried & ~leads;
  return (evenReached & ~kEvenBits) | (oddReached & kEvenBits);
}

}  // namespace telvorin
