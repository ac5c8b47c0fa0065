// The common line of a user's text file, taken by what its buffer's masks
// say (store/line_scanner.h) without the steps that every other line goes
// through: in a file read as Shift-JIS with no line waiting, a line whole
// in the buffer, of the plain code field NNN-NNNN, and clear by its masks
// of a cut character, vim's mark, EUC-JP and UTF-8. It is the entry those
// steps would give; any other line is left to them.
#pragma once

#include <cstddef>
#include <vector>

#include "store/user_text_file.h"

namespace telvorin {

// The entry of the next line when it is a common one, and the bytes the
// line takes (for takeCommonEntry); 0, with nothing taken, for any other.
size_t findCommonEntry(UserTextReader& reader, UserEntry& entry);
void takeCommonEntry(UserTextReader& reader, size_t taken);
// The common entries of this prefix that come next, at most up to the
// buffer's end, each as readUserEntry would give it and good as long: what
// the gather hands out at once, how many of entries (whose room is kept).
// Those of another prefix, of more bytes than an entry may have, and any
// other line are left.
size_t takeCommonEntries(UserTextReader& reader, int16_t prefix, std::vector<UserEntry>& entries);

}  // namespace telvorin
