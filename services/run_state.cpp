/*
 * Keeps the run's one record in a function-local static, built on first use; messages are appended
 * as given, no line end added.
 */
#include "services/run_state.h"

namespace telvorin {

RunState& runState() {
  static RunState state;
  return state;
}

void leaveMessage(std::string_view line) {
  runState().messageLeft += line;
}

void clearMessagesLeft() {
  runState().messageLeft.clear();
}

void noteStoreUpdated(const std::vector<std::string>& textFilesRead) {
  RunState& state = runState();
  state.updatedFromTextFiles = textFilesRead;
  state.storeUpdated = true;
}

}  // namespace telvorin
