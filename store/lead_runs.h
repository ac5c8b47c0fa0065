// Where a Shift-JIS character is cut in two, found over bit masks. A byte
// outside the lead range always ends a character, so the characters after
// it pair up afresh: in a run of lead-range bytes, the first is a lead, the
// second its trail, and so on. Only a run of odd length leaves a lead whose
// trail is the byte after the run, which must be one that may follow a lead.
// Lines end at CR or LF, which may not: a cut last character shows there.
#pragma once

#include <cstdint>

namespace telvorin {

// From chunk to chunk: whether the last byte of the chunk before was a
// lead, whose trail is this chunk's first byte.
struct LeadRunCarry {
  uint64_t odd = 0;  // 1 or 0
};

// The trails of the leads among lead-range bytes (leads: bit i for byte
// i), the runs that go on from the chunks before counted whole: in each run
// its second, fourth... byte, and the byte after a run of odd length.
uint64_t trailsOfLeads(LeadRunCarry& carry, uint64_t leads);

}  // namespace telvorin
