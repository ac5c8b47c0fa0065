// Where a job is: the prefix being handled, the number of the block being
// searched, and the blocks written so far with the first prefix of the block
// written last. The store fills it in as it goes; the driver draws it.
#pragma once

#include <cstdint>

namespace telvorin {

// What changed last.
enum class ProgressStep : uint8_t { prefix, blockSearched, blockWritten };

// A figure is drawn when it changes: the export's walk reads the same block
// again for each prefix it holds, and the figure on the screen stays right.
struct Progress {
  int prefix = -1;         // -1 before the first
  int blockSearched = -1;  // -1 before the first
  int blocksWritten = 0;
  int firstPrefixWritten = 0;
  // The program's one callback: a job that is watched is drawn at each
  // step, between two blocks, as the user has always seen it move. The
  // read-only commands leave it empty. drawingOn is what the driver draws on.
  void (*draw)(const Progress& progress, ProgressStep step) = nullptr;
  void* drawingOn = nullptr;
};

inline void notePrefix(Progress& progress, int prefix) {
  if (prefix == progress.prefix) return;
  progress.prefix = prefix;
  if (progress.draw != nullptr) progress.draw(progress, ProgressStep::prefix);
}

inline void noteBlockSearched(Progress& progress, int block) {
  if (block == progress.blockSearched) return;
  progress.blockSearched = block;
  if (progress.draw != nullptr) progress.draw(progress, ProgressStep::blockSearched);
}

inline void noteBlockWritten(Progress& progress, int blocksWritten, int firstPrefix) {
  progress.blocksWritten = blocksWritten;
  progress.firstPrefixWritten = firstPrefix;
  if (progress.draw != nullptr) progress.draw(progress, ProgressStep::blockWritten);
}

}  // namespace telvorin
