/*
 * Hands out a file or standard input line by line through one buffer of 256 KiB. openStreamInput
 * allocates that buffer, so it must come before the first readStreamLine, which looks for an LF
 * between start and count and has fillStream bring in more bytes when there is none. A line is a
 * view into buffer or spill, which the next call changes. A failed open or read is raised with the
 * name as given.
 */
#include "services/stream_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/system.h"

namespace telvorin {

namespace {

constexpr size_t kStreamBufferSize = 256 * 1024;

// Moves what is left to the front and reads behind it; false at the end.
bool fillStream(StreamInput& input, Where where) {
  if (input.ended) return false;
  const size_t left = input.count - input.start;
  std::memmove(input.buffer.get(), input.buffer.get() + input.start, left);
  input.start = 0;
  input.count = left;
  const ssize_t got = systemRead(input.handle, input.buffer.get() + left, kStreamBufferSize - left);
  if (got < 0) raiseSystemError(SystemCall::read, errno, where, input.name);
  input.count += static_cast<size_t>(got);
  // Remembered, so that later calls return at once and do not read past the end again.
  input.ended = got == 0;
  return got > 0;
}

std::string_view withoutCarriageReturn(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

void openStreamInput(StreamInput& input, std::string_view path, Where where) {
  input.name = std::string(path);
  input.buffer = std::make_unique<char[]>(kStreamBufferSize);
  if (path == kStandardInputName) {
    input.handle = STDIN_FILENO;
    return;
  }
  input.handle = systemOpen(input.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (input.handle < 0) raiseSystemError(SystemCall::open, errno, where, input.name);
}

// A line found whole in the buffer is given in place; a longer one, or one
// cut by the buffer's end, gathers in spill.
bool readStreamLine(StreamInput& input, std::string_view& line, Where where) {
  input.spill.clear();
  for (;;) {
    const char* const from = input.buffer.get() + input.start;
    const size_t room = input.count - input.start;
    const auto* const end = static_cast<const char*>(std::memchr(from, '\n', room));
    if (end != nullptr) {
      const size_t length = static_cast<size_t>(end - from);
      input.start += length + 1;
      if (input.spill.empty()) {
        line = withoutCarriageReturn({from, length});
        return true;
      }
      input.spill.append(from, length);
      break;
    }
    // A full buffer without LF must be emptied into spill first: fillStream would otherwise ask
    // for 0 bytes, and the 0 it got would pass for the end.
    if (room == kStreamBufferSize) {
      input.spill.append(from, room);
      input.start = input.count;
    }
    if (!fillStream(input, where)) {
      // The last line may lack its LF: "a\nb" gives "a", then "b", then false.
      input.spill.append(input.buffer.get() + input.start, input.count - input.start);
      input.start = input.count;
      if (input.spill.empty()) return false;
      break;
    }
  }
  line = withoutCarriageReturn(input.spill);
  return true;
}

void closeStreamInput(StreamInput& input) {
  // Descriptors 0 to 2 stay open, and a second close does nothing, as handle is then -1.
  if (input.handle > STDERR_FILENO) systemClose(input.handle);
  input.handle = -1;
}

}  // namespace telvorin
