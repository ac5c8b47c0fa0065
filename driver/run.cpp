#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/terminal_output.h"
#include "driver/help_text.h"
#include "driver/mode_decision.h"
#include "driver/plain_messages.h"
#include "driver/postal_commands.h"
#include "driver/progress_view.h"
#include "driver/prompts.h"
#include "driver/read_commands.h"
#include "driver/run_end.h"
#include "driver/store_jobs.h"
#include "driver/texts.h"
#include "services/conversions.h"
#include "services/directory_lock.h"
#include "services/files.h"
#include "services/locale_charset.h"
#include "services/places.h"
#include "services/system.h"
#include "store/block_store.h"
#include "store/export.h"
#include "store/own_files.h"
#include "store/update.h"
#include "store/utf8_export.h"

namespace telvorin {

namespace {

const ScreenPosition kWindowTopLeft{kWindowFirstRow, 1};
const ScreenPosition kWindowBottomRight{kWindowLastRow, kScreenColumns};
inline constexpr uint8_t kWindowAttribute = 0x07;
inline constexpr uint8_t kMessageAttribute = 0x0C;
inline constexpr uint8_t kCompletionAttribute = 0x0E;
inline constexpr int kCompletionWidth = 30;

void clearMessageWindow(Screen& screen) {
  clearWindow(screen, kWindowAttribute, kWindowTopLeft, kWindowBottomRight);
}

// Lines written after this start where the shell's next line would.
void leaveScreen(Screen& screen) {
  closeFiles();
  placeCursor(screen, kCursorUnderline, ScreenPosition{kWindowLastRow, 1});
  releaseCursor(screen);
}

RunOutcome finish(Screen& screen, RunOutcome outcome) {
  leaveScreen(screen);
  return outcome;
}

RunOutcome complete(Screen& screen, const UpdateResult& update = {}) {
  // The mark tells the user the files stand under their names: they take
  // them first, so that a failure to name one is never shown as done.
  closeFiles();
  const std::vector<KeptOldVersion> keptVersions = commitPendingFiles();
  printAt(screen, kProgressStart, attributeWord(kCompletionAttribute, kCompletionWidth),
          kCompletionMark);
  writePlainRows(screen, kProgressStart.row, kProgressStart.row);
  leaveScreen(screen);
  reportKeptFiles(update.keptFiles);
  reportKeptOldVersions(keptVersions);
  reportShrunkParts(update.shrunkParts);
  return RunOutcome::done;
}

// On a terminal the usage text shows as the screen's texts do, and waits for
// its key. Redirected, it is the program's own bytes, for a pager or a file:
// no key wait, and the terminal's mode is never touched, since a pager on the
// same terminal switches it too.
RunOutcome showUsage() {
  if (!outputIsTerminal()) {
    writeCheckedOutput(kUsageText);
    return RunOutcome::done;
  }
  writeCheckedOutput(convertForTerminal(kUsageText, localeCharset()));
  enterRawInput();
  Keyboard keyboard = openKeyboard();
  // The end of the input ends the wait as a key does.
  waitAnyKey(keyboard);
  return RunOutcome::done;
}

// Lines to read, not a screen: no key is waited for, and they come in the
// locale's character set, into a pipe as on a terminal.
RunOutcome showHelp() {
  writeCheckedOutput(convertForTerminal(kHelpText, localeCharset()));
  return RunOutcome::done;
}

// A line to read, not a screen: no key is waited for.
RunOutcome showVersion() {
  writeCheckedOutput("telvorin " TELVORIN_VERSION "\n");
  return RunOutcome::done;
}

// --help, -h and --version are whole arguments, matched before the tail is
// read; every other tail keeps its meaning, "--HELP" and "--help 565" too.
std::optional<RunOutcome> answerWholeArgument(int argc, const char* const* argv) {
  const std::string_view only = argc == 2 ? argv[1] : "";
  if (only == "--help" || only == "-h") return showHelp();
  if (only == "--version") return showVersion();
  return std::nullopt;
}

RunOutcome reportMissingDataFile(Screen& screen) {
  soundBell(STDOUT_FILENO);
  printAt(screen, ScreenPosition{12, 6}, attributeWord(kMessageAttribute),
          joinText(kBlockFileName, kMissingDataFileText));
  // A script without a screen would learn of it from a bell alone.
  leaveMessage(plainStopLine(OwnStop::missingBlockFile));
  return finish(screen, RunOutcome::refused);
}

// The store's files and the text files present at start: two of them that
// lead to one file would have the run write one through the other.
// The backup is a second name of the block file by design.
std::vector<std::string> workingNames(const OwnFiles& names) {
  std::vector<std::string> present;
  OwnFileWalk walk{names};
  for (std::string_view name; nextOwnFile(walk, name);) {
    if (name != kBackupFileName) present.emplace_back(name);
  }
  return present;
}

// A code given where prefixes are listed is most likely one to look up:
// the export takes it as any item, and says what it made of it.
void noteCodeItems(const Text& selection) {
  for (const CodeItem& item : codeItemsOf(selection))
    leaveMessage(plainCodeItemLine(item.code, item.k));
}

RunOutcome runExport(const BlockStore& store, Screen& screen, const Text& selection,
                     TextForm form) {
  noteCodeItems(selection);
  // The export holds the whole blocks only; the one who reads it must know.
  if (store.strayBytes != 0)
    leaveMessage(plainStopLine(OwnStop::partBlockRead, {}, store.strayBytes));
  Progress progress = progressOn(screen);
  if (form == TextForm::utf8) {
    const ExportRefusal refusal = selection.empty() ? exportAllInUtf8(store, progress)
                                                    : exportListInUtf8(store, progress, selection);
    if (refusal.fault != ExportFault::none) {
      showExportRefusal(screen, refusal);
      return finish(screen, RunOutcome::refused);
    }
  } else if (selection.empty()) {
    exportAll(store, progress);
  } else {
    exportList(store, progress, selection);
  }
  return complete(screen);
}

RunOutcome runUpdate(const BlockStore& store, Screen& screen, const OwnFiles& names) {
  Progress progress = progressOn(screen);
  const UpdateResult result = updateStore(store, progress, names);
  if (result.outcome == UpdateOutcome::refused) {
    showRefusal(screen, result.refusal);
    return finish(screen, RunOutcome::refused);
  }
  return complete(screen, result);
}

bool asksQuestion(RunChoice choice) {
  return choice == RunChoice::exportPrompt || choice == RunChoice::updatePrompt;
}

// A terminal too small for the prompts has had nothing drawn on it, and the
// shell's line stays where it was.
RunOutcome reportSmallTerminal(Screen& screen) {
  leaveMessage(plainTerminalSizeLine(screen.terminal.columns, screen.terminal.rows));
  return finish(screen, RunOutcome::terminalTooSmall);
}

// The main loop: each pass clears the window and runs one choice; only the
// update prompt's Space comes back, once, to the export side. A job that
// asks nothing runs on a terminal too small for the prompts, undrawn. While
// a prompt waits, the runs that only read may look at the store beside it.
RunOutcome runChoice(RunPlan plan, TextForm form, const BlockStore& store, Screen& screen,
                     const OwnFiles& names) {
  Keyboard keyboard = openKeyboard();
  for (;;) {
    if (asksQuestion(plan.choice) && screen.terminal.tooSmall) return reportSmallTerminal(screen);
    clearMessageWindow(screen);
    switch (plan.choice) {
      case RunChoice::exportPrompt: {
        shareDirectoryLocks();
        const std::optional<Text> selection = showExportPrompt(screen, keyboard);
        if (!selection) return finish(screen, RunOutcome::done);
        regainDirectoryLocks();
        return runExport(store, screen, *selection, form);
      }
      case RunChoice::fullExport:
        return runExport(store, screen, Text(), form);
      case RunChoice::listExport:
        return runExport(store, screen, plan.commandTail, form);
      case RunChoice::update:
        return runUpdate(store, screen, names);
      case RunChoice::updatePrompt:
        shareDirectoryLocks();
        switch (showUpdatePrompt(screen, keyboard)) {
          case UpdateChoice::update:
            regainDirectoryLocks();
            return runUpdate(store, screen, names);
          case UpdateChoice::exportInstead:
            plan.choice = exportSideChoice(plan.commandTail);
            continue;
          case UpdateChoice::end:
            return finish(screen, RunOutcome::done);
        }
    }
  }
}

// --find takes the arguments after it as its keys, --diff its block file,
// --import and --apply Japan Post's files; --check, as --help, is only the
// one whole argument.
std::optional<RunOutcome> answerReadingOption(int argc, const char* const* argv) {
  const std::string_view first = argc >= 2 ? argv[1] : "";
  if (first == "--find") return runFind({argv + 2, argv + argc});
  if (first == "--check" && argc == 2) return runCheck();
  if (first == "--diff") return runDiff({argv + 2, argv + argc});
  if (first == "--import") return runImport({argv + 2, argv + argc});
  if (first == "--apply") return runApply({argv + 2, argv + argc});
  return std::nullopt;
}

// The runs that draw the screen, and the names and store they hold.
RunOutcome runOnScreen(int argc, const char* const* argv) {
  // --utf-8 comes first; what follows is the command tail, and every export
  // of the run, also one chosen at a prompt, writes UTF-8.
  const int options = argc >= 2 && std::string_view(argv[1]) == "--utf-8" ? 1 : 0;
  const TextForm form = options == 1 ? TextForm::utf8 : TextForm::shiftJis;
  const Text commandTail = readCommandTail(joinArguments(argc - options, argv + options));
  if (findText(1, commandTail, "?") != 0) return showUsage();
  // Held from before the scan to the end, shared only while a prompt waits:
  // what the scan finds stays true.
  lockDirectory();

  // Raw from here on: the prompts read single keys, and keys typed during a
  // job must not echo over the screen.
  enterRawInput();
  Screen screen;
  attachTerminal(screen);
  clearMessageWindow(screen);
  // The table is read once: the run sees the directory as it stood at start.
  OwnFiles names;
  scanOwnFiles(names);
  if (!hasName(names, kBlockFileName)) return reportMissingDataFile(screen);
  refuseSharedFiles(workingNames(names));

  BlockStore store;
  openBlockStore(store, screen, names, decidesFullTextUpdate(commandTail, names));
  const RunPlan plan = planRun(commandTail, names);
  placeCursor(screen, kCursorHidden, ScreenPosition{1, 1});
  return runChoice(plan, form, store, screen, names);
}

// The answers and the read-only commands need no screen: apart from the
// screen's run, they do not grow the stack by its grid, whose pages a
// short run would write only to call further down.
RunOutcome runSteps(int argc, const char* const* argv) {
  if (const std::optional<RunOutcome> answered = answerWholeArgument(argc, argv)) return *answered;
  if (const std::optional<RunOutcome> answered = answerReadingOption(argc, argv)) return *answered;
  return runOnScreen(argc, argv);
}

// Closed standard descriptors are filled first of all: a file opened on one
// would take in keys, screen output or error lines meant for the terminal.
void openStandardDescriptors() {
  if (systemOpenStandardDescriptors() != 0)
    raiseSystemError(SystemCall::open, errno, Where::current());
}

}  // namespace

// The end of every run is decided here, the finish included: its closing of
// the files can itself fail and stop the run.
int runProgram(int argc, const char* const* argv) {
  const RunState& state = runState();
  try {
    openStandardDescriptors();
    startRun();
    return endRun(state, runSteps(argc, argv));
  } catch (const RunTimeError& error) {
    return errorStop(state, error);
  } catch (const std::bad_alloc&) {
    return errorStop(state, RunTimeError{kInternalError, Where::current()});
  } catch (...) {
    return errorStop(state, RunTimeError{kInternalError, Where::current()});
  }
}

}  // namespace telvorin
