#include "driver/store_jobs.h"

#include <string>
#include <string_view>

#include "console/terminal.h"
#include "driver/plain_messages.h"
#include "driver/texts.h"
#include "services/run_state.h"
#include "store/block_format.h"

namespace telvorin {

namespace {

constexpr ScreenPosition kWaitPosition{12, 33};
constexpr int kWaitAttribute = 14;
constexpr ScreenPosition kReasonPosition{12, 1};
constexpr ScreenPosition kAdvicePosition{13, 1};
constexpr int kRefusalAttribute = 0x0C;
constexpr int kPlainAttribute = 0x07;
static_assert(kMaxEntryTextSize == 4090, "the refusal names the longest text");

std::string plainLineOf(const UpdateRefusal& refusal) {
  if (refusal.strayBytes != 0)
    return plainStopLine(OwnStop::partBlockRefused, {}, refusal.strayBytes);
  if (refusal.changedWhileRead) return plainStopLine(OwnStop::changedWhileRead, refusal.fileName);
  return plainRefusalLine(refusal.fault, refusal.fileName, refusal.lineNumber);
}

std::string reasonText(const UpdateRefusal& refusal) {
  std::string reason = refusal.fileName;
  if (refusal.strayBytes != 0) {
    reason += kBlockFileEndText;
    reason += std::to_string(refusal.strayBytes);
    return reason += kPartBlockText;
  }
  if (refusal.changedWhileRead) return reason += kChangedWhileReadText;
  reason += kLineOfText;
  reason += std::to_string(refusal.lineNumber);
  reason += kLineNumberEndText;
  reason += refusalScreenText(refusal.fault);
  return reason;
}

std::string adviceText(const UpdateRefusal& refusal) {
  std::string advice(kNothingChangedText);
  if (refusal.strayBytes != 0) return advice += kPutBackBlockFileText;
  advice += refusal.changedWhileRead ? kAgainOnceSavedText : kMendTheLineText;
  return advice;
}

}  // namespace

void openBlockStore(BlockStore& store, Screen& screen, const NameTable& names) {
  openBlockFile(store);
  bool rebuild = !hasName(names, kIndexFileName);
  if (!rebuild && !loadMatchingIndex(store)) {
    rebuild = true;
    leaveMessage(plainStopLine(OwnStop::rebuiltIndex));
  }
  if (rebuild) printAt(screen, kWaitPosition, attributeWord(kWaitAttribute), kWaitText);
  indexBlockFile(store, rebuild);
}

void showRefusal(Screen& screen, const UpdateRefusal& refusal) {
  const std::string reason = reasonText(refusal);
  const std::string advice = adviceText(refusal);
  // The prompt above would still invite the user to go on.
  clearWindow(screen, kPlainAttribute, ScreenPosition{10, 1}, ScreenPosition{13, kScreenColumns});
  printAt(screen, kReasonPosition, attributeWord(kRefusalAttribute), reason);
  printAt(screen, kAdvicePosition, attributeWord(kRefusalAttribute), advice);
  // With a screen or without, the one to mend the file is told which it is.
  leaveMessage(plainLineOf(refusal));
}

void reportKeptFiles(const std::vector<KeptFile>& keptFiles) {
  for (const KeptFile& file : keptFiles) {
    writeStandardError(file.keptAs.empty()
                           ? plainStopLine(OwnStop::keptAfterRead, file.name)
                           : plainStopLine(OwnStop::keptAside, file.name, 0, file.keptAs));
  }
}

}  // namespace telvorin
