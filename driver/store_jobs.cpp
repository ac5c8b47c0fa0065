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

// U+ and at least four upper-case hexadecimal digits.
std::string characterName(char32_t character) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  for (uint32_t rest = character; rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), kDigits[rest & 0xF]);
  }
  return "U+" + digits;
}

}  // namespace

std::string plainRefusalLineOf(const UpdateRefusal& refusal) {
  switch (refusal.reason) {
    case RefusalReason::unconvertible:
      return plainEncodingLine(OwnStop::unconvertible, refusal.fileName, refusal.lineNumber,
                               refusal.column, characterName(refusal.character));
    case RefusalReason::mixedEncoding:
      return plainEncodingLine(OwnStop::mixedEncoding, refusal.fileName, refusal.lineNumber,
                               refusal.otherLineNumber);
    case RefusalReason::noConverter:
      return plainEncodingLine(OwnStop::noConverter, refusal.fileName, 0, 0);
    case RefusalReason::changedWhileRead:
      return plainStopLine(OwnStop::changedWhileRead, refusal.fileName);
    case RefusalReason::bothKinds: {
      std::string names = " " + refusal.fileName;
      for (const std::string& name : refusal.prefixFiles) names += " " + name;
      return plainStopLine(OwnStop::bothKinds, names);
    }
    case RefusalReason::partBlock:
      return plainStopLine(OwnStop::partBlockRefused, {}, refusal.strayBytes);
    case RefusalReason::badLine:
      break;
  }
  return plainRefusalLine(refusal.fault, refusal.fileName, refusal.lineNumber, refusal.lineShown,
                          refusal.codeField);
}

namespace {

// The first prefix text file is named and the others counted: row 12 holds
// no more.
std::string bothKindsText(const UpdateRefusal& refusal) {
  std::string reason = refusal.fileName;
  reason += kAndText;
  reason += refusal.prefixFiles.front();
  if (refusal.prefixFiles.size() == 1) return reason += kBothHereText;
  reason += kAndOthersText;
  reason += std::to_string(refusal.prefixFiles.size() - 1);
  return reason += kOthersHereText;
}

std::string reasonText(const UpdateRefusal& refusal) {
  switch (refusal.reason) {
    case RefusalReason::unconvertible:
      return refusal.fileName + std::string(kLineOfText) + std::to_string(refusal.lineNumber) +
             std::string(kLineNumberEndText) + std::to_string(refusal.column) +
             std::string(kCharacterAtText) + characterName(refusal.character) +
             std::string(kNoShiftJisFormText);
    case RefusalReason::mixedEncoding:
      return refusal.fileName + std::string(kUtf8LineText) + std::to_string(refusal.lineNumber) +
             std::string(kShiftJisLineText) + std::to_string(refusal.otherLineNumber) +
             std::string(kBothEncodingsText);
    case RefusalReason::noConverter:
      return refusal.fileName + std::string(kNoConverterText);
    case RefusalReason::changedWhileRead:
      return refusal.fileName + std::string(kChangedWhileReadText);
    case RefusalReason::bothKinds:
      return bothKindsText(refusal);
    case RefusalReason::partBlock:
      return refusal.fileName + std::string(kBlockFileEndText) +
             std::to_string(refusal.strayBytes) + std::string(kPartBlockText);
    case RefusalReason::badLine:
      break;
  }
  std::string reason = refusal.fileName;
  reason += kLineOfText;
  reason += std::to_string(refusal.lineNumber);
  reason += kLineNumberEndText;
  reason += refusalScreenText(refusal.fault);
  return reason;
}

// A line in another encoding is mended by saving or opening the file anew.
std::string_view whatToDoWithLine(LineFault fault) {
  switch (fault) {
    case LineFault::utf16:
    case LineFault::utf16Le:
    case LineFault::eucJp:
      return kSaveInShiftJisText;
    case LineFault::latin1Mark:
      return kReopenInVimText;
    default:
      return kMendTheLineText;
  }
}

std::string_view whatToDoText(const UpdateRefusal& refusal) {
  switch (refusal.reason) {
    case RefusalReason::unconvertible:
      return kMendTheLineText;
    case RefusalReason::mixedEncoding:
      return kSaveInOneEncodingText;
    case RefusalReason::noConverter:
      return kSaveInShiftJisText;
    case RefusalReason::changedWhileRead:
      return kAgainOnceSavedText;
    case RefusalReason::bothKinds:
      return kRemoveUneditedText;
    case RefusalReason::partBlock:
      return kPutBackBlockFileText;
    case RefusalReason::badLine:
      break;
  }
  return whatToDoWithLine(refusal.fault);
}

std::string adviceText(const UpdateRefusal& refusal) {
  std::string advice(kNothingChangedText);
  advice += whatToDoText(refusal);
  return advice;
}

// Rows 12 and 13 of the window, and the plain line for the end of the run.
void showRefusalRows(Screen& screen, std::string_view reason, std::string_view advice,
                     const std::string& plainLine) {
  // The prompt above would still invite the user to go on.
  clearWindow(screen, kPlainAttribute, ScreenPosition{10, 1}, ScreenPosition{13, kScreenColumns});
  printAt(screen, kReasonPosition, attributeWord(kRefusalAttribute), reason);
  printAt(screen, kAdvicePosition, attributeWord(kRefusalAttribute), advice);
  // With a screen or without, the one to mend the file is told which it is.
  leaveMessage(plainLine);
}

// The entry's file, line and code field, then what its character does.
std::string exportReasonText(const ExportRefusal& refusal) {
  if (refusal.fault == ExportFault::noConverter) return std::string(kNoUtf8ConverterText);
  if (refusal.fault == ExportFault::readAsShiftJis)
    return refusal.fileName + std::string(kReadAsShiftJisText);
  std::string reason = refusal.fileName;
  reason += kLineOfText;
  reason += std::to_string(refusal.lineNumber);
  reason += kLineNumberCodeText;
  reason += refusal.codeField;
  reason += kCodeEndText;
  reason += shiftJisCodeName(refusal.code);
  if (refusal.fault == ExportFault::notShiftJis) return reason += kNotShiftJisText;
  reason += kFromUtf8Text;
  reason += shiftJisCodeName(refusal.backAs);
  return reason += kComesBackAsText;
}

}  // namespace

void openBlockStore(BlockStore& store, Screen& screen, const OwnFiles& names, bool indexReplaced) {
  openBlockFile(store);
  bool rebuild = !hasName(names, kIndexFileName);
  if (!rebuild && !indexReplaced && !loadMatchingIndex(store)) {
    rebuild = true;
    leaveMessage(plainStopLine(OwnStop::rebuiltIndex));
  }
  if (rebuild) printAt(screen, kWaitPosition, attributeWord(kWaitAttribute), kWaitText);
  indexBlockFile(store, rebuild);
}

void showRefusal(Screen& screen, const UpdateRefusal& refusal) {
  showRefusalRows(screen, reasonText(refusal), adviceText(refusal), plainRefusalLineOf(refusal));
}

void showExportRefusal(Screen& screen, const ExportRefusal& refusal) {
  showRefusalRows(screen, exportReasonText(refusal), kNothingWrittenText,
                  plainExportRefusalLine(refusal));
}

void reportKeptFiles(const std::vector<KeptFile>& keptFiles) {
  for (const KeptFile& file : keptFiles) {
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
    const OwnStop stop = part.prefix == 0 ? OwnStop::storeShrunk : OwnStop::prefixShrunk;
    writeStandardError(plainShrunkLine(stop, part.fileName, part.prefix, part.before, part.after,
                                       runState().oldStoreKeptAs));
  }
}

}  // namespace telvorin
