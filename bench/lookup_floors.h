// The lookups (--find) and the floors they stand beside.
#pragma once

#include <vector>

#include "bench/job.h"

namespace bench {

// Adds the lookups on the national store, each beside its floor, in a UTF-8
// locale as a user has it; grep reads the bytes as they are, in the C locale.
void addLookupJobs(std::vector<Job>& jobs, const Store& national);

}  // namespace bench
