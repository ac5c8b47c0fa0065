// --check: reads the whole store and the directory, changes nothing, and
// writes one line per finding, "kind: what", on standard output.
#include <algorithm>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "driver/plain_messages.h"
#include "driver/postal_lines.h"
#include "driver/read_commands.h"
#include "driver/refusal_texts.h"
#include "driver/store_jobs.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "services/run_state.h"
#include "store/new_store.h"
#include "store/own_files.h"
#include "store/store_check.h"
#include "store/store_diff.h"
#include "store/update.h"

namespace telvorin {

namespace {

// Needs `check.firstPrefixes` as checkBlockFile filled it, since the index lines are compared with
// the blocks. A missing index file is a finding of its own and ends the comparison.
void checkIndexFile(const OwnFiles& names, const BlockCheck& check,
                    std::vector<Finding>& findings) {
  if (!hasName(names, kIndexFileName)) {
    findings.push_back(
        {FindingKind::index, "there is no TELVORIN.CTR: the next run builds it from the blocks"});
    return;
  }
  checkIndexLines(readIndexLines(), check.firstPrefixes, findings);
}

bool endsWith(std::string_view name, std::string_view suffix) {
  // A name that is nothing but the suffix does not count, as the name must be longer.
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The one command that is right for the backup an update left.
std::string backupFinding() {
  constexpr std::string_view kHead =
      "TELVORIN.BAK: the old block file of an update that did not "
      "finish; ";
  switch (markOfBackup()) {
    case kBackupOfThisStore:
      return std::string(kHead) + "a second name of TELVORIN.DAT, or empty: rm TELVORIN.BAK";
    case kBackupToKeep:
      return std::string(kHead) + "no other name holds it: mv TELVORIN.BAK TELVORIN.OLD";
    // With TELVORIN.OLD taken, the plain rename would overwrite it. Hence another name, and -n so
    // that a TELVORIN.BAK.1 already there is not overwritten either.
    default:
      return std::string(kHead) +
             "no other name holds it, and TELVORIN.OLD is taken: mv -n TELVORIN.BAK "
             "TELVORIN.BAK.1";
  }
}

// The names an interrupted run leaves, as RECOVERY in telvorin(1) tells
// what to do with each.
void checkLeftovers(const OwnFiles& names, const std::vector<std::string>& unlisted,
                    std::vector<Finding>& findings) {
  for (const std::string& name : namesWithOwnStem(names, unlisted)) {
    std::string what;
    // The backup comes first and skips the shared ending, because its text already gives the
    // command to run and needs no pointer to the manual.
    if (name == kBackupFileName) {
      findings.push_back({FindingKind::leftover, backupFinding()});
      continue;
    }
    if (name == kSetAsideIndexFileName) {
      what = "the index an update that did not finish set aside";
    } else if (endsWith(name, kPendingSuffix)) {
      what = "a file a run that did not finish was writing";
    } else if (endsWith(name, kRemovedSuffix)) {
      what = "a text file an update that did not finish was deleting";
    } else {
      // Other names with the program's stem are no leftovers and give no finding.
      continue;
    }
    findings.push_back(
        {FindingKind::leftover, name + ": " + what + "; see RECOVERY in telvorin(1)"});
  }
}

// What the update would make of the text files, as --diff finds it; the
// store is walked by its blocks' own first prefixes.
std::string updateForeseen(BlockStore& store, const OwnFiles& names, const BlockCheck& check,
                           bool wholeBlocksDecode) {
  // The comparison walks the blocks, so it is not started on a store with one that does not
  // decode.
  if (!wholeBlocksDecode) return "cannot be foreseen: the blocks do not all decode";
  // The index comes from the check just made and not from the index file, which may be missing or
  // wrong. findStartBlocks works on it, so it must be set first.
  store.index = check.firstPrefixes;
  findStartBlocks(store);
  Progress progress;
  const StoreDiff diff = diffUpdate(store, progress, names);
  // A stop or a refusal is reported ahead of any counts, since the update would not get as far as
  // changing entries.
  if (diff.stopNumber != 0) {
    return "would stop with error " + std::to_string(diff.stopNumber) + " at " + diff.stopFile;
  }
  if (diff.refused) {
    return "would refuse them: " + refusalTextsOf(diff.refusal).plainReason;
  }
  if (diff.prefixes.empty()) return "would change no entry";
  return "would add " + countOf(diff.added, "entry", "entries") + " and remove " +
         countOf(diff.removed, "entry", "entries") + " in " +
         countOf(static_cast<int64_t>(diff.prefixes.size()), "prefix", "prefixes") +
         " (telvorin --diff shows them)";
}

void checkTextFiles(const OwnFiles& names, BlockStore& store, const BlockCheck& check,
                    bool wholeBlocksDecode, std::vector<Finding>& findings) {
  std::vector<std::string_view> textFiles;
  OwnFileWalk walk{names};
  for (std::string_view name; nextOwnFile(walk, name);) {
    if (isTextFileName(name)) textFiles.push_back(name);
  }
  // Without text files there is nothing to foresee, and the costly comparison with the store is
  // not run.
  if (textFiles.empty()) return;
  // Sorted, so that the line does not depend on the order in which the directory gives its names.
  std::sort(textFiles.begin(), textFiles.end());
  std::string present;
  for (const std::string_view name : textFiles) {
    // The space goes before each name, so the first also gets the gap after "present:".
    present += ' ';
    present += name;
  }
  findings.push_back(
      {FindingKind::textFiles, "text files present:" + present + "; the update " +
                                   updateForeseen(store, names, check, wholeBlocksDecode)});
}

// No findings give an empty string, so a store without any prints nothing.
std::string findingLines(const std::vector<Finding>& findings) {
  std::string lines;
  for (const Finding& finding : findings) {
    lines += findingKindName(finding.kind);
    lines += ": ";
    lines += finding.text;
    lines += '\n';
  }
  return lines;
}

}  // namespace

RunOutcome runCheck() {
  // Set before the lock and before any file is opened, so that it holds for the whole run.
  runState().onlyReads = true;
  std::vector<Finding> findings;
  // A reader beside it changes nothing the check looks at.
  if (lockDirectorySharedAmongReaders()) leaveMessage(plainStopLine(OwnStop::readerBesideCheck));
  OwnFiles names;
  std::vector<std::string> unlisted;
  scanOwnFiles(names, unlisted);
  if (!hasName(names, kBlockFileName)) {
    leaveMessage(plainStopLine(OwnStop::missingBlockFile));
    return RunOutcome::failed;
  }
  BlockStore store;
  openBlockFile(store);
  BlockCheck check;
  // Fills both the findings and the first prefixes; the index check and the foreseen update below
  // rely on the latter.
  checkBlockFile(store, check);
  // Whole blocks that decode can be walked, whatever follows them.
  const bool wholeBlocksDecode = blocksDecode(check);
  if (store.strayBytes != 0) {
    // Put in front, so the part block is the first line of the report, ahead of the findings on
    // single blocks.
    check.findings.insert(check.findings.begin(),
                          {FindingKind::block, "TELVORIN.DAT ends with a part block of " +
                                                   std::to_string(store.strayBytes) +
                                                   " bytes, which no run reads; an update "
                                                   "refuses the store"});
  }
  // The order of these calls is the order of the report: blocks, index, leftovers, text files.
  findings.insert(findings.end(), check.findings.begin(), check.findings.end());
  checkIndexFile(names, check, findings);
  checkLeftovers(names, unlisted, findings);
  // Still reads the store's blocks when text files are present, so the files may be closed only
  // after it.
  checkTextFiles(names, store, check, wholeBlocksDecode, findings);
  closeFiles();
  writeCheckedOutput(findingLines(findings));
  // The outcome follows from the findings alone: a single one of any kind, even text files waiting
  // for an update, makes it findingsFound.
  return findings.empty() ? RunOutcome::done : RunOutcome::findingsFound;
}

}  // namespace telvorin
