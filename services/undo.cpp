#include "services/undo.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>

#include "services/system.h"

namespace telvorin {

namespace {

// Room for the program's own names, and for the files it writes beside the
// target of a symbolic link, with their pending suffix.
constexpr size_t kUndoPathSize = 1024;
constexpr int kErrorBadFileName = 64;  // a link target too long to remember

// An empty slot starts with a NUL. Plain static data, written only outside
// signal handlers, so that undoAll can walk it from inside one. Only the
// slots below slotsInUse have ever been used: a run touches no more of the
// table than it needs.
char undoPaths[kUndoSlots][kUndoPathSize];
volatile int slotsInUse = 0;

// The slots that may hold a path.
std::span<char[kUndoPathSize]> usedSlots() {
  return std::span(undoPaths, static_cast<size_t>(slotsInUse));
}

bool holds(const char* slot, std::string_view name) {
  return slot[0] == name[0] && std::strlen(slot) == name.size() &&
         std::memcmp(slot, name.data(), name.size()) == 0;
}

}  // namespace

void addUndoPath(std::string_view name) {
  if (name.empty()) raiseError(kInternalError, Where::current());
  if (name.size() >= kUndoPathSize) raiseError(kErrorBadFileName, Where::current());
  for (char* slot : usedSlots())
    if (holds(slot, name)) return;
  char* target = nullptr;
  for (char* slot : usedSlots()) {
    if (slot[0] == '\0') {
      target = slot;
      break;
    }
  }
  const bool fresh = target == nullptr;
  if (fresh && slotsInUse == kUndoSlots) raiseError(kInternalError, Where::current());
  if (fresh) target = undoPaths[slotsInUse];
  // The first byte goes in last: a signal in between sees an empty slot.
  std::memcpy(target + 1, name.data() + 1, name.size() - 1);
  target[name.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_release);
  target[0] = name[0];
  if (fresh) slotsInUse = slotsInUse + 1;
}

void dropUndoPath(std::string_view name) {
  if (name.empty()) return;
  for (char* slot : usedSlots())
    if (holds(slot, name)) slot[0] = '\0';
}

// Only async-signal-safe work: systemUnlink is one unlink() on plain data.
void undoAll() {
  const int savedErrno = errno;
  for (char* slot : usedSlots()) {
    if (slot[0] == '\0') continue;
    systemUnlink(slot);
    slot[0] = '\0';
  }
  errno = savedErrno;
}

void clearUndoPaths() {
  for (char* slot : usedSlots()) slot[0] = '\0';
  slotsInUse = 0;
}

}  // namespace telvorin
