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
  // Where the store it replaced is from then on: TELVORIN.BAK, then
  // TELVORIN.OLD; empty once an empty one went.
  std::string oldStoreKeptAs;
  // Set by the runs that only read (--find, --check): their standard output
  // is data, so the error stop writes to standard error alone, waits for no
  // key, and ends with kExitReadFailed, as grep does; 70, another run
  // holding the directory, stays 70.
  bool onlyReads = false;
};

// The run's one record. It is static rather than passed down: the update
// notes its refusal and its commit deep inside the job, and the error stop
// that a later raise reaches at the entry must still find the note.
RunState& runState();

// Adds a line to those left for the end of the run.
void leaveMessage(std::string_view line);
void clearMessagesLeft();
// Called once the new store of an update has taken its name.
void noteStoreUpdated(const std::vector<std::string>& textFilesRead,
                      std::string_view oldStoreKeptAs);
void noteOldStoreKeptAs(std::string_view name);

}  // namespace telvorin
