// The update never writes over what it reads: the new store is written
// beside the old one and put in place only once complete and on disk
// (new_store.h), and the user's text files go only after that. A run cut
// short at any moment leaves the old store with every text file, or the new
// store.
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
constexpr int kNothingToPack = 5;

struct Gathering {
  BlockBuilder builder;
  // Read, and removed only once the new store that holds them is on disk.
  std::vector<std::string> userTextFiles;
  LineRefusal refusal;
};

// Packs every line of the text file open as #2 and closes it; false at the
// first line that would corrupt the store, with the refusal noted.
bool packTextLines(Gathering& gathering, Screen& screen, std::string_view name) {
  int32_t lineNumber = 0;
  Text line;
  while (!atEndOfFile(kTextFileNumber)) {
    readLineInto(kTextFileNumber, line);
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
  openFile(kFullTextFileName, FileMode::input, kTextFileNumber, 0);
  if (!packTextLines(gathering, screen, kFullTextFileName)) return false;
  gathering.userTextFiles.emplace_back(kFullTextFileName);
  return true;
}

// The entries of a prefix without a text file of the user's carry over
// through its text lines, exported from the backup block file and read back
// by the rules of a text file. They go through memory: a file on disk would
// only be written, read and deleted again, and could outlive a killed run.
void exportFromBackup(const BlockStore& store, Screen& screen, int16_t prefix) {
  openMemoryFile(kTextFileNumber);
  exportPrefix(store, screen, prefix);
  readBackMemoryFile(kTextFileNumber);
}

bool packPrefixFiles(Gathering& gathering, const BlockStore& store, Screen& screen,
                     int16_t lastIndex, const NameTable& names) {
  openFile(kBackupFileName, FileMode::random, kBlockFileNumber, kBlockSize);
  for (int16_t prefix = kLowestPrefix; prefix <= kHighestPrefix; ++prefix) {
    printAt(screen, kPrefixCounterPosition, attributeWord(kProgressAttribute), intToText(prefix));
    const std::string name = prefixFileName(prefix);
    if (hasName(lastIndex, name, names) != 0) {
      openFile(name, FileMode::input, kTextFileNumber, 0);
      gathering.userTextFiles.push_back(name);
    } else {
      exportFromBackup(store, screen, prefix);
    }
    if (!packTextLines(gathering, screen, name)) return false;
  }
  return true;
}

}  // namespace

UpdateOutcome updateStore(const BlockStore& store, Screen& screen, int16_t lastIndex,
                          const NameTable& names) {
  // Every buffered line of an earlier job goes out before anything is renamed.
  closeFiles();
  const NewStore newStore = beginNewStore();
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
  // With no entry at all there is nothing to pack (5), and the old store
  // stays; the error names the block file that would have been empty.
  if (gathering.builder.block.empty()) {
    raiseFileError(kNothingToPack, kBlockFileName, Where::current());
  }
  flushBlock(gathering.builder, screen);
  commitNewStore(newStore);
  // Only now does a store on disk hold their lines.
  for (const std::string& name : gathering.userTextFiles) removeFile(name);
  removeBackup();
  return UpdateOutcome::done;
}

}  // namespace telvorin
