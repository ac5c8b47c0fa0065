// What a failed or interrupted run must undo: the files it has made and that
// must not outlive it. The list is fixed-size static data so that a signal
// handler can walk it.
#pragma once

#include <string_view>

namespace telvorin {

inline constexpr int kUndoSlots = 2048;

// Remember a file (relative to the current directory, or an absolute path
// beside the target of a link) to remove on failure.
void addUndoPath(std::string_view name);
// The file is finished, or gone: no longer remove it on failure.
void dropUndoPath(std::string_view name);
// Removes every remembered file; safe inside a signal handler.
void undoAll();
void clearUndoPaths();

}  // namespace telvorin
