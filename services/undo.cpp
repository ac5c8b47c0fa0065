#include "services/undo.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>

#include "services/system.h"

namespace telvorin {

namespace {

// Room for a name within its directory, with a pending suffix.
constexpr size_t kUndoNameSize = 272;

// A file as a name within the directory open as `directory`. An empty slot's
// name starts with a NUL. Plain static data, written only outside signal
// handlers, so that undoAll can walk it from inside one. Only the slots
// below slotsInUse have ever been used: a run touches no more of the table
// than it needs.
struct UndoSlot {
  int directory;
  char name[kUndoNameSize];
};
UndoSlot undoSlots[kUndoSlots];
volatile int slotsInUse = 0;

// The slots that may hold a file.
std::span<UndoSlot> usedSlots() {
  return std::span(undoSlots, static_cast<size_t>(slotsInUse));
}

bool holds(const UndoSlot& slot, const Place& place) {
  const std::string& name = place.name;
  return slot.name[0] == name[0] && slot.directory == place.directory &&
         std::strlen(slot.name) == name.size() &&
         std::memcmp(slot.name, name.data(), name.size()) == 0;
}

}  // namespace

void addUndoPath(const Place& place) {
  const std::string& name = place.name;
  if (name.empty()) raiseError(kInternalError, Where::current());
  if (name.size() >= kUndoNameSize) raiseError(kErrorBadFileName, Where::current());
  for (const UndoSlot& slot : usedSlots())
    if (holds(slot, place)) return;
  UndoSlot* target = nullptr;
  for (UndoSlot& slot : usedSlots()) {
    if (slot.name[0] == '\0') {
      target = &slot;
      break;
    }
  }
  const bool fresh = target == nullptr;
  if (fresh && slotsInUse == kUndoSlots) raiseError(kInternalError, Where::current());
  if (fresh) target = &undoSlots[slotsInUse];
  // The first byte goes in last: a signal in between sees an empty slot.
  target->directory = place.directory;
  std::memcpy(target->name + 1, name.data() + 1, name.size() - 1);
  target->name[name.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_release);
  target->name[0] = name[0];
  if (fresh) slotsInUse = slotsInUse + 1;
}

void dropUndoPath(const Place& place) {
  if (place.name.empty()) return;
  for (UndoSlot& slot : usedSlots())
    if (holds(slot, place)) slot.name[0] = '\0';
}

// Only async-signal-safe work: systemUnlinkAt is one unlinkat() on plain data.
void undoAll() {
  const int savedErrno = errno;
  for (UndoSlot& slot : usedSlots()) {
    if (slot.name[0] == '\0') continue;
    systemUnlinkAt(slot.directory, slot.name);
    slot.name[0] = '\0';
  }
  errno = savedErrno;
}

void clearUndoPaths() {
  for (UndoSlot& slot : usedSlots()) slot.name[0] = '\0';
  slotsInUse = 0;
}

}  // namespace telvorin
