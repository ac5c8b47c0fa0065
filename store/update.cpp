#include "store/update.h"

#include <string>
#include <string_view>
#include <vector>

#include "services/conversions.h"
#include "services/files.h"
#include "services/run_end.h"
#include "services/undo.h"
#include "store/block_builder.h"
#include "store/export.h"
#include "store/new_store.h"
#include "store/update_refusal.h"

namespace telvorin {

namespace {

constexpr uint16_t kPrefixCounterPosition = screenPosition(15, 1);
constexpr int kProgressAttribute = 3;

struct Gathering {
  BlockBuilder builder;
  // Read, and removed only once the new store that holds them is on disk.
  std::vector<std::string> userTextFiles;
  LineRefusal refusal;
};

// Packs every line of a text file; false at the first line that would corrupt
// the store, with the refusal noted.
bool packTextFile(Gathering& gathering, Screen& screen, std::string_view name) {
  openFile(name, FileMode::input, kTextFileNumber, 0);
  int32_t lineNumber = 0;
  while (!atEndOfFile(kTextFileNumber)) {
    const Text line = readLine(kTextFileNumber);
    ++lineNumber;
    const LineFault fault = addTextLine(gathering.builder, screen, line);
    if (fault != LineFault::none) {
      gathering.refusal = {fault, std::string(name), lineNumber};
      return false;
    }
  }
  closeFiles({kTextFileNumber});
  return true;
}

bool packFullText(Gathering& gathering, Screen& screen) {
  if (!packTextFile(gathering, screen, kFullTextFileName)) return false;
  gathering.userTextFiles.emplace_back(kFullTextFileName);
  return true;
}

// The entries of a prefix without text file carry over through one, written
// from the backup block file; it is this run's own and never outlives it.
void exportFromBackup(const BlockStore& store, Screen& screen, int16_t prefix,
                      const std::string& name) {
  addUndoPath(name);
  openFile(name, FileMode::output, kTextFileNumber, 0);
  exportPrefix(store, screen, prefix);
  closeFiles({kTextFileNumber});
}

bool packPrefixFiles(Gathering& gathering, const BlockStore& store, Screen& screen,
                     int16_t lastIndex, const NameTable& names) {
  openFile(kBackupFileName, FileMode::random, kBlockFileNumber, kBlockSize);
  for (int16_t prefix = kLowestPrefix; prefix <= kHighestPrefix; ++prefix) {
    printAt(screen, kPrefixCounterPosition, attributeWord(kProgressAttribute), intToText(prefix));
    const std::string name = prefixFileName(prefix);
    const bool usersFile = hasName(lastIndex, name, names) != 0;
    if (!usersFile) exportFromBackup(store, screen, prefix, name);
    if (!packTextFile(gathering, screen, name)) return false;
    if (usersFile) {
      gathering.userTextFiles.push_back(name);
    } else {
      removeFile(name);
      dropUndoPath(name);
    }
  }
  return true;
}

}  // namespace

UpdateOutcome updateStore(const BlockStore& store, Screen& screen, int16_t lastIndex,
                          const NameTable& names) {
  closeFiles();
  beginNewStore();
  Gathering gathering;
  const bool packed = hasName(lastIndex, kFullTextFileName, names) != 0
                          ? packFullText(gathering, screen)
                          : packPrefixFiles(gathering, store, screen, lastIndex, names);
  if (!packed) {
    // As a failed run: what this run wrote goes, the old store and every
    // text file stay.
    abandonRun();
    showRefusal(screen, gathering.refusal);
    return UpdateOutcome::refused;
  }
  // With no entry at all this raises 5 and the old store stays.
  flushBlock(gathering.builder, screen);
  commitNewStore();
  for (const std::string& name : gathering.userTextFiles) removeFile(name);
  removeBackup();
  return UpdateOutcome::done;
}

}  // namespace telvorin
