#include "services/run_state.h"

namespace telvorin {

namespace {

// Made before the program starts, with no check at each call whether it
// is made yet; no constructor of another file's static data asks for it.
RunState state;

}  // namespace

RunState& runState() {
  return state;
}

void leaveMessage(std::string_view line) {
  runState().messageLeft += line;
}

void clearMessagesLeft() {
  runState().messageLeft.clear();
}

void noteStoreUpdated(const std::vector<std::string>& textFilesRead,
                      std::string_view oldStoreKeptAs) {
  RunState& state = runState();
  state.updatedFromTextFiles = textFilesRead;
  state.oldStoreKeptAs = oldStoreKeptAs;
  state.storeUpdated = true;
}

void noteOldStoreKeptAs(std::string_view name) {
  runState().oldStoreKeptAs = name;
}

}  // namespace telvorin
