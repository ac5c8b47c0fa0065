// The common line of a user's text file, taken by what its buffer's masks
// say (store/line_scanner.h) without the steps that every other line goes
// through: in a file read as Shift-JIS with no line waiting, a line whole
// in the buffer, of the plain code field NNN-NNNN, and clear by its masks
// of a cut character, vim's mark, EUC-JP and UTF-8. It is the entry those
// steps would give; any other line is left to them.
#pragma once

#include "store/user_text_file.h"

namespace telvorin {

// The entry of the next line when it is a common one, the line then taken;
// false, with nothing taken, for any other.
bool takeCommonEntry(UserTextReader& reader, UserEntry& entry);

}  // namespace telvorin
