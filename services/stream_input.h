// Lines of a file that may be a pipe: Japan Post's files come straight out
// of their zip (unzip -p ken_all.zip | telvorin --import -), so standard
// input is read as a file named "-" is. A line ends at LF; a CR before it
// belongs to the line end, as does the end of the data after the last line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/run_time_error.h"

namespace telvorin {

inline constexpr std::string_view kStandardInputName = "-";

struct StreamInput {
  std::string name;  // as the user gave it
  int handle = -1;
  std::unique_ptr<char[]> buffer;
  size_t start = 0;  // the next byte to deliver
  size_t count = 0;  // bytes in the buffer
  bool ended = false;
  std::string spill;  // a line that does not lie whole in the buffer
};

// Opens the path, or takes standard input for "-"; raises as a file that
// cannot be opened does.
void openStreamInput(StreamInput& input, std::string_view path, Where where = Where::current());
// The next line, good until the next call; false after the last.
bool readStreamLine(StreamInput& input, std::string_view& line, Where where = Where::current());
void closeStreamInput(StreamInput& input);

}  // namespace telvorin
