/*
 * Opens the block file with its index, and tells the user about refusals and about files an
 * operation kept or shrank. Refusals are drawn on the screen and also left as a message for the
 * end of the run. The report functions need no screen: they write one line per item to standard
 * error at once, and nothing for an empty list.
 */
#include "driver/store_jobs.h"

#include <string>
#include <string_view>

#include "console/terminal.h"
#include "driver/plain_messages.h"
#include "driver/refusal_texts.h"
#include "driver/texts.h"
#include "services/run_state.h"

namespace telvorin {

namespace {

constexpr ScreenPosition kWaitPosition{12, 33};
constexpr int kWaitAttribute = 14;
constexpr ScreenPosition kReasonPosition{12, 1};
constexpr ScreenPosition kAdvicePosition{13, 1};
constexpr int kRefusalAttribute = 0x0C;
constexpr int kPlainAttribute = 0x07;

// Rows 12 and 13 of the window, and the plain line for the end of the run.
void showRefusalRows(Screen& screen, const RefusalTexts& texts) {
  // The prompt above would still invite the user to go on.
  clearWindow(screen, kPlainAttribute, ScreenPosition{10, 1}, ScreenPosition{13, kScreenColumns});
  printAt(screen, kReasonPosition, attributeWord(kRefusalAttribute), texts.reason);
  printAt(screen, kAdvicePosition, attributeWord(kRefusalAttribute), texts.advice);
  // With a screen or without, the one to mend the file is told which it is.
  leaveMessage(texts.plainLine);
}

}  // namespace

void openBlockStore(BlockStore& store, Screen& screen, const OwnFiles& names, bool indexReplaced) {
  openBlockFile(store);
  // A missing index is rebuilt without a message, since names then lacks kIndexFileName.
  bool rebuild = !hasName(names, kIndexFileName);
  // The order of the tests matters: loadMatchingIndex runs only when the index is present and was
  // not replaced. Its failure is the one case that leaves the rebuiltIndex message.
  if (!rebuild && !indexReplaced && !loadMatchingIndex(store)) {
    rebuild = true;
    leaveMessage(plainStopLine(OwnStop::rebuiltIndex));
  }
  // Shown before indexBlockFile, so that the wait text stands while the rebuild runs.
  if (rebuild) printAt(screen, kWaitPosition, attributeWord(kWaitAttribute), kWaitText);
  indexBlockFile(store, rebuild);
}

void showRefusal(Screen& screen, const UpdateRefusal& refusal) {
  showRefusalRows(screen, refusalTextsOf(refusal));
}

void showExportRefusal(Screen& screen, const ExportRefusal& refusal) {
  showRefusalRows(screen, refusalTextsOf(refusal));
}

void reportKeptFiles(const std::vector<KeptFile>& keptFiles) {
  for (const KeptFile& file : keptFiles) {
    // An empty keptAs means there is no other name to report, so the line gives only file.name.
    writeStandardError(file.keptAs.empty()
                           ? plainStopLine(OwnStop::keptAfterRead, file.name)
                           : plainStopLine(OwnStop::keptAside, file.name, 0, file.keptAs));
  }
}

void reportKeptOldVersions(const std::vector<KeptOldVersion>& keptVersions) {
  for (const KeptOldVersion& version : keptVersions) {
    writeStandardError(plainStopLine(OwnStop::keptOldVersion, version.name, 0, version.keptAs));
  }
}

void reportShrunkParts(const std::vector<ShrunkPart>& parts) {
  for (const ShrunkPart& part : parts) {
    // Prefix 0 stands for the whole store; a part with prefix 565, say, gets the prefixShrunk
    // line.
    const OwnStop stop = part.prefix == 0 ? OwnStop::storeShrunk : OwnStop::prefixShrunk;
    writeStandardError(plainShrunkLine(stop, part.fileName, part.prefix, part.before, part.after,
                                       runState().oldStoreKeptAs));
  }
}

}  // namespace telvorin
