// --diff [FILE]: what the update would change now, or what sets FILE apart
// from the store, on standard output in the locale's character set:
//
//   -565-0871,<text as stored>     an entry that goes
//   +565-0871,<text as packed>     an entry that comes
//     same characters, other bytes: 87 9A -> 81 E6
//                                  (after a + line that looks like a - one)
//   1 prefix changed, 1 entry added, 1 entry removed
//
// prefix by prefix in ascending order.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "driver/look_alike_lines.h"
#include "driver/plain_messages.h"
#include "driver/read_commands.h"
#include "driver/refusal_texts.h"
#include "driver/store_jobs.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "services/locale_charset.h"
#include "services/places.h"
#include "services/run_state.h"
#include "services/system.h"
#include "services/utf8_form.h"
#include "store/own_files.h"
#include "store/store_diff.h"
#include "store/update.h"

namespace telvorin {

namespace {

RunOutcome stopDiff(std::string line) {
  leaveMessage(std::move(line));
  return RunOutcome::failed;
}

std::string counted(int32_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The line after an added one whose characters a line removed in the same
// run has in other bytes.
std::string lookAlikeOf(const std::vector<DiffLine>& lines, size_t runStart, size_t added) {
  for (size_t i = runStart; i < added && !lines[i].added; ++i) {
    std::string line = lookAlikeLine(lines[i].line, lines[added].line);
    if (!line.empty()) return line;
  }
  return {};
}

std::string diffLines(const StoreDiff& diff) {
  std::string lines;
  for (const PrefixDiff& prefix : diff.prefixes) {
    size_t runStart = 0;  // the first removal of the run the line is in
    for (size_t i = 0; i < prefix.lines.size(); ++i) {
      const DiffLine& line = prefix.lines[i];
      if (!line.added && (i == 0 || prefix.lines[i - 1].added)) runStart = i;
      lines += line.added ? '+' : '-';
      lines += line.line;
      lines += '\n';
      if (line.added) lines += lookAlikeOf(prefix.lines, runStart, i);
    }
  }
  return lines;
}

std::string totalsLine(const StoreDiff& diff) {
  const auto changed = static_cast<int32_t>(diff.prefixes.size());
  return counted(changed, "prefix", "prefixes") + " changed, " +
         counted(diff.added, "entry", "entries") + " added, " +
         counted(diff.removed, "entry", "entries") + " removed\n";
}

// The store as the blocks give it, whatever the index file says: the
// comparison reads every block anyway, and writes no index.
void openStoreAsItIs(BlockStore& store) {
  openBlockFile(store);
  store.index = readFirstPrefixes(store);
  findStartBlocks(store);
}

}  // namespace

RunOutcome runDiff(const std::vector<std::string_view>& arguments) {
  runState().onlyReads = true;
  if (arguments.size() > 1) return stopDiff(plainStopLine(OwnStop::diffTooManyFiles));
  lockDirectoryShared();
  OwnFiles names;
  scanOwnFiles(names);
  if (!hasName(names, kBlockFileName)) return stopDiff(plainStopLine(OwnStop::missingBlockFile));
  BlockStore store;
  openStoreAsItIs(store);
  Progress progress;
  StoreDiff diff;
  if (arguments.empty()) {
    if (hasUserTextFile(names)) checkNamesBeforeUpdate(names);
    diff = diffUpdate(store, progress, names);
  } else {
    const Place other = placeOfPath(arguments.front());
    struct stat found {};
    if (systemStatusAt(other.directory, other.name.c_str(), &found, true) != 0 && errno == ENOENT) {
      return stopDiff(plainStopLine(OwnStop::diffFileMissing, arguments.front()));
    }
    diff = diffBlockFiles(store, progress, other);
    if (diff.otherLength != 0 || !diff.otherFinding.empty()) {
      return stopDiff(
          plainNotBlockFileLine(arguments.front(), diff.otherLength, diff.otherFinding));
    }
  }
  closeFiles();
  if (diff.stopNumber != 0) raiseFileError(diff.stopNumber, diff.stopFile, Where::current());
  if (diff.refused) return stopDiff(refusalTextsOf(diff.refusal).plainLine);
  std::string output = diffLines(diff);
  if (localeCharset() == LocaleCharset::utf8 && !output.empty()) {
    output = showInUtf8(output);
  } else if (localeCharset() == LocaleCharset::eucJp) {
    output = eucJpOfCp932(output);
  }
  writeCheckedOutput(output + totalsLine(diff));
  return diff.prefixes.empty() ? RunOutcome::done : RunOutcome::changesFound;
}

}  // namespace telvorin
