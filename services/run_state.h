// What the end of the run must know, however the run ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telvorin {

struct RunState {
  // The plain lines for standard error, written once the terminal is
  // restored, below the screen rather than inside it.
  std::string messageLeft;
  // Set once the new store of an update has taken its name: an error stop
  // from then on says that the store was updated, and which of the text
  // files read into it are still there.
  bool storeUpdated = false;
  std::vector<std::string> updatedFromTextFiles;
};

// The run's one record. It is static rather than passed down: the update
// notes its refusal and its commit deep inside the job, and the error stop
// that a later raise reaches at the entry must still find the note.
RunState& runState();

// Adds a line to those left for the end of the run.
void leaveMessage(std::string_view line);
void clearMessagesLeft();
// Called once the new store of an update has taken its name.
void noteStoreUpdated(const std::vector<std::string>& textFilesRead);

}  // namespace telvorin
