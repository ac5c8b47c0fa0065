// What a failed or interrupted run must undo: the files it has made and that
// must not outlive it. The list is fixed-size static data so that a signal
// handler can walk it.
#pragma once

#include "services/places.h"

namespace telvorin {

inline constexpr int kUndoSlots = 2048;

// Remember a file to remove on failure.
void addUndoPath(const Place& place);
// The file is finished, or gone: no longer remove it on failure.
void dropUndoPath(const Place& place);
// Removes every remembered file; safe inside a signal handler.
void undoAll();
void clearUndoPaths();

}  // namespace telvorin
