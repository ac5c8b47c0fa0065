/*
 * Finds a short list of removals and additions that turns one sequence of entries into another.
 * diffEntries sets aside the equal entries at both ends, and walkMiddle searches what is left, one
 * edit more at each step, saving the state before every step. When the search meets the end,
 * traceBack reads the saved states backwards to recover the edits; when it runs out of steps,
 * addWhole gives everything left. Middle only points into the caller's vectors.
 */
#include "store/entry_diff.h"

#include <algorithm>
#include <cstdint>

namespace telvorin {

namespace {

// The middle that differs, after the entries both share at the start and
// at the end.
struct Middle {
  const StoredEntry* before;
  const StoredEntry* after;
  int32_t beforeSize;
  int32_t afterSize;
  size_t offset;  // of both within their sequences
};

// The furthest reach on each diagonal k = x - y before one step of the
// walk, kept for the diagonals -d - 1 to d + 1 that step d reads.
struct Reach {
  std::vector<int32_t> furthest;
  int32_t low = 0;  // the diagonal at index 0
  int32_t at(int32_t k) const { return furthest[k - low]; }
};

// Tells whether step d comes to diagonal k by an addition (from k + 1) rather than a removal (from
// k - 1). The outermost diagonals have one neighbour each; on a tie the removal wins, as it takes
// x one further. The search and the trace back must choose alike.
bool goesDown(const Reach& reach, int32_t k, int32_t d) {
  return k == -d || (k != d && reach.at(k - 1) < reach.at(k + 1));
}

void addWhole(const Middle& middle, std::vector<EntryEdit>& edits) {
  for (int32_t x = 0; x < middle.beforeSize; ++x) edits.push_back({false, middle.offset + x});
  for (int32_t y = 0; y < middle.afterSize; ++y) edits.push_back({true, middle.offset + y});
}

// Back from the end through the reaches kept, one edit a step.
void traceBack(const Middle& middle, const std::vector<Reach>& trace,
               std::vector<EntryEdit>& edits) {
  std::vector<EntryEdit> reversed;
  int32_t x = middle.beforeSize;
  int32_t y = middle.afterSize;
  // trace[d] is the state before step d. Step 0 holds no edit, so the loop stops at 1.
  for (int32_t d = static_cast<int32_t>(trace.size()) - 1; d > 0; --d) {
    const Reach& reach = trace[d];
    const int32_t k = x - y;
    const int32_t previousK = goesDown(reach, k, d) ? k + 1 : k - 1;
    const int32_t previousX = reach.at(previousK);
    const int32_t previousY = previousX - previousK;
    while (x > previousX && y > previousY) --x, --y;
    // The shared entries are passed, so an unchanged x means that only y moved: an addition.
    if (x == previousX) {
      reversed.push_back({true, middle.offset + static_cast<size_t>(y - 1)});
    } else {
      reversed.push_back({false, middle.offset + static_cast<size_t>(x - 1)});
    }
    x = previousX;
    y = previousY;
  }
  edits.insert(edits.end(), reversed.rbegin(), reversed.rend());
}

void walkMiddle(const Middle& middle, std::vector<EntryEdit>& edits) {
  const int32_t most = middle.beforeSize + middle.afterSize;
  // Removing and adding everything takes most edits, so the loop can run out only where most is
  // above the limit. The saved states grow with the square of d.
  const int32_t reachable = static_cast<int32_t>(std::min<size_t>(most, kMostTracedEdits));
  // The zero on diagonal 1 makes step 0 start at x = 0, y = 0.
  Reach reach{std::vector<int32_t>(3, 0), -1};
  std::vector<Reach> trace;
  for (int32_t d = 0; d <= reachable; ++d) {
    trace.push_back(reach);
    Reach next{std::vector<int32_t>(2 * d + 5, 0), -d - 2};
    // Each edit moves k by one, so after d edits k is odd or even as d is.
    for (int32_t k = -d; k <= d; k += 2) {
      int32_t x = goesDown(reach, k, d) ? reach.at(k + 1) : reach.at(k - 1) + 1;
      int32_t y = x - k;
      while (x < middle.beforeSize && y < middle.afterSize && middle.before[x] == middle.after[y]) {
        ++x, ++y;
      }
      next.furthest[k - next.low] = x;
      if (x >= middle.beforeSize && y >= middle.afterSize) return traceBack(middle, trace, edits);
    }
    reach = std::move(next);
  }
  addWhole(middle, edits);
}

}  // namespace

std::vector<EntryEdit> diffEntries(const std::vector<StoredEntry>& before,
                                   const std::vector<StoredEntry>& after) {
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  // Counting only what head left keeps an entry from being used twice: "aab" to "ab" has head 1
  // and tail 1, which leaves one removal at index 1.
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  std::vector<EntryEdit> edits;
  const Middle middle{before.data() + head, after.data() + head,
                      static_cast<int32_t>(before.size() - head - tail),
                      static_cast<int32_t>(after.size() - head - tail), head};
  if (middle.beforeSize != 0 || middle.afterSize != 0) walkMiddle(middle, edits);
  return edits;
}

}  // namespace telvorin
