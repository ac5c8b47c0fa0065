// The common line of a user's text file, taken by what its buffer's masks
// say (store/line_scanner.h) without the steps that every other line goes
// through: in a file read as Shift-JIS with no line waiting, a line whole
// in the buffer, of the plain code field NNN-NNNN, and clear by its masks
// of a cut character, vim's mark, EUC-JP and UTF-8. It is the entry those
// steps would give; any other line is left to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/user_text_file.h"

namespace telvorin {

// The entry of the next line when it is a common one, and the bytes the
// line takes (for takeCommonEntry); 0, with nothing taken, for any other.
size_t findCommonEntry(UserTextReader& reader, UserEntry& entry);
void takeCommonEntry(UserTextReader& reader, size_t taken);
// Common entries packed one after the other as a block file stores them,
// entry i from bytes + marks[i] to bytes + marks[i + 1]: at most a block's
// worth, so that a run goes into the block being built with one copy or
// two. The room is kept from run to run.
struct PackedEntries {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> marks;
  size_t count = 0;
};
// Packs the common entries of this prefix that come next, at most up to the
// buffer's end, each as readUserEntry would give it: how many. Those of
// another prefix and any other line are left.
size_t packCommonEntries(UserTextReader& reader, int16_t prefix, PackedEntries& packed);

}  // namespace telvorin
