#include "services/undo.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "services/system.h"

namespace telvorin {

namespace {

// Room for the program's own names and their pending suffix, with a margin.
constexpr size_t kUndoPathSize = 64;

// An empty slot starts with a NUL. Plain static data, written only outside
// signal handlers, so that undoAll can walk it from inside one.
char undoPaths[kUndoSlots][kUndoPathSize];

bool holds(const char* slot, std::string_view name) {
  return slot[0] == name[0] && std::strlen(slot) == name.size() &&
         std::memcmp(slot, name.data(), name.size()) == 0;
}

}  // namespace

void addUndoPath(std::string_view name) {
  if (name.empty() || name.size() >= kUndoPathSize) raiseError(kInternalError, Where::current());
  for (char* slot : undoPaths)
    if (holds(slot, name)) return;
  for (char* slot : undoPaths) {
    if (slot[0] != '\0') continue;
    // The first byte goes in last: a signal in between sees an empty slot.
    std::memcpy(slot + 1, name.data() + 1, name.size() - 1);
    slot[name.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_release);
    slot[0] = name[0];
    return;
  }
  raiseError(kInternalError, Where::current());
}

void dropUndoPath(std::string_view name) {
  if (name.empty()) return;
  for (char* slot : undoPaths)
    if (holds(slot, name)) slot[0] = '\0';
}

// Only async-signal-safe work: systemUnlink is one unlink() on plain data.
void undoAll() {
  const int savedErrno = errno;
  for (char* slot : undoPaths) {
    if (slot[0] == '\0') continue;
    systemUnlink(slot);
    slot[0] = '\0';
  }
  errno = savedErrno;
}

void clearUndoPaths() {
  for (char* slot : undoPaths) slot[0] = '\0';
}

}  // namespace telvorin
