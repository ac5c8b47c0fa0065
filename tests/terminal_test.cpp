// The whole program in a real terminal: a private tmux server runs it from a
// shell in an 80x25 UTF-8 pane; keys go in with send-keys and the screen
// comes back with capture-pane. The shell records the terminal mode before
// and after the run and the run's exit status, in files beside the data, and
// writes its own next line, "rc=" and the status, where the run left the
// cursor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal_output.h"
#include "driver/help_text.h"
#include "driver/plain_messages.h"
#include "driver/texts.h"
#include "services/files.h"
#include "tests/locale_support.h"
#include "tests/scratch_directory.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kPollStep{20};
constexpr std::chrono::seconds kPollLimit{5};
constexpr const char* kLocale = "C.UTF-8";
// How capture-pane -e marks text in the terminal's own foreground colour.
constexpr std::string_view kDefaultForeground = "\x1b[39m";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

std::string findTmux() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder) / "tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Runs a command and returns what it writes on standard output, through a
// file: a tmux server that the command starts keeps the descriptors it was
// given, so a pipe would never reach its end.
std::string runCommand(const std::vector<std::string>& arguments, const fs::path& outputPath) {
  const pid_t child = fork();
  if (child == 0) {
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    unsetenv("TMUX");
    setenv("LC_ALL", kLocale, 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  waitpid(child, nullptr, 0);
  return readFile(outputPath);
}

// One block: entries back to back, the terminator, blanks.
std::string blockOf(const std::vector<std::string>& entries) {
  std::string block;
  for (const std::string& entry : entries) block += entry;
  block += '\0';
  block.resize(4096, ' ');
  return block;
}

std::string entry(int prefix, int suffix, std::string_view text) {
  const uint16_t word = static_cast<uint16_t>(~suffix);
  std::string bytes = {'\0', static_cast<char>(prefix & 0xFF), static_cast<char>(prefix >> 8),
                       static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
  return bytes + std::string(text);
}

constexpr std::string_view kAllEntries = "001-0001,A\r\n565-0871,T\r\n999-0000,Z\r\n";

// Rows 10 to 13 as the pane shows them: one column per blank before the text,
// two per Japanese character.
const std::vector<std::string> kExportPromptRows = {
    "テキスト・ファイルにする３桁の郵便番号を記入して下さい。コンマで区切れば複数の",
    "番号を処理します。(ex. 001,325,565)。 [Enter] だけで全データを処理します。",
    "  全データのテキスト化のためには、3.4MB ほどの空きが必要です。",
    "       [Esc] で何もせず終わります。",
};
const std::vector<std::string> kUpdatePromptRows = {
    "テキスト化された郵便番号から、郵便番号データ (TELVORIN.DAT) を更新します。",
    "     データ処理のためには、2.7MB ほどの空きが必要です。",
    "[Enter] で始めます。スペース・キーで、データのテキスト化の方の処理に移ります。",
    "       [Esc] で何もせず終わります。",
};

// The cursor as tmux reports it: 0-based column and row, then 1 when shown.
std::string cursorAt(int row, int column, bool shown = true) {
  return std::to_string(column - 1) + " " + std::to_string(row - 1) + (shown ? " 1" : " 0");
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = findTmux();
    if (tmux_.empty()) GTEST_SKIP() << "tmux not found";
    directory_ = makeScratchDirectory("telvorin-terminal");
    ASSERT_FALSE(directory_.empty());
    data_ = directory_ / "data";
    fs::create_directory(data_);
    writeFile(data_ / "TELVORIN.DAT",
              blockOf({entry(1, 1, "A"), entry(565, 871, "T")}) + blockOf({entry(999, 0, "Z")}));
  }

  void TearDown() override {
    if (tmux_.empty()) return;
    if (runs_ > 0) tmux({"kill-server"});
    fs::remove_all(directory_);
  }

  // Ends the run's shell with its server and forgets what it recorded.
  void stopRun() {
    tmux({"kill-server"});
    for (const char* name : {"before", "after", "status", "pid"}) fs::remove(directory_ / name);
  }

  std::string tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {tmux_, "-S", socket_});
    return runCommand(arguments, directory_ / "tmux.out");
  }

  // Starts the shell that runs the program once, from the data directory,
  // and then waits to be killed with the server. `before` comes first on the
  // command line: a pipe into the program.
  void startRun(const std::string& arguments = "", const std::string& before = "",
                const std::string& program = TELVORIN_BINARY) {
    // A fresh server for each run, its socket in the scratch directory: a
    // killed server may still hold its socket for a moment.
    socket_ = (directory_ / ("tmux-" + std::to_string(++runs_))).string();
    const fs::path script = directory_ / "run.sh";
    writeFile(script,
              "cd data\n"
              "stty -g > ../before\n" +
                  before + " sh -c 'echo $$ > ../pid; exec \"$0\" \"$@\"' " + program + " " +
                  arguments +
                  "\n"
                  "status=$?\n"
                  "stty -g > ../after\n"
                  "printf 'rc=%s' $status\n"
                  "echo $status > ../status.new && mv ../status.new ../status\n"
                  "exec sleep 600\n");
    const std::string locale = kLocale;
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(paneColumns_), "-y",
          std::to_string(paneRows_), "-c", directory_, "-e", "LANG=" + locale, "-e",
          "LC_ALL=" + locale, "sh " + script.string()});
    tmux({"set", "-g", "escape-time", "0"});
  }

  void sendKeys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"send-keys", "-t", "0"});
    tmux(keys);
  }

  std::vector<std::string> screen(bool colours = false) {
    std::vector<std::string> capture = {"capture-pane", "-p", "-t", "0"};
    if (colours) capture.push_back("-e");
    std::stringstream lines(tmux(capture));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
  }
  std::string row(int number, bool colours = false) {
    const std::vector<std::string> rows = screen(colours);
    return number <= static_cast<int>(rows.size()) ? rows[number - 1] : std::string();
  }
  std::vector<std::string> rows(int first, int last) {
    const std::vector<std::string> all = screen();
    std::vector<std::string> picked;
    for (int number = first; number <= last; ++number) {
      picked.push_back(number <= static_cast<int>(all.size()) ? all[number - 1] : std::string());
    }
    return picked;
  }
  std::string format(const std::string& text) {
    std::string value = tmux({"display-message", "-p", "-t", "0", text});
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::string cursor() { return format("#{cursor_x} #{cursor_y} #{cursor_flag}"); }
  bool bellRang() { return format("#{window_bell_flag}") == "1"; }

  template <typename Ready>
  bool waitUntil(Ready ready) {
    return waitWithin(kPollLimit, ready);
  }
  template <typename Ready>
  bool waitWithin(std::chrono::milliseconds limit, Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(kPollStep);
    }
    return true;
  }

  std::string dump() {
    std::string text = "screen:\n";
    for (const std::string& line : screen()) text += line + "\n";
    return text + "cursor: " + cursor();
  }

  void waitForPrompt(const std::vector<std::string>& prompt, const std::string& cursorPlace) {
    ASSERT_TRUE(waitUntil([&] { return rows(10, 13) == prompt && cursor() == cursorPlace; }))
        << dump();
  }

  // The exit status of the run, once the shell has written it; -1 if it never does.
  int waitForStatus() {
    const fs::path status = directory_ / "status";
    if (!waitUntil([&] { return fs::exists(status); })) return -1;
    return std::stoi(readFile(status));
  }

  // The terminal's mode is as the run found it, the cursor is shown, and the
  // shell's next line starts at the start of shellRow in the terminal's own
  // colours.
  void expectTerminalRestored(int shellRow, int status) {
    const std::string before = readFile(directory_ / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(readFile(directory_ / "after"), before);
    const std::string shellLine = "rc=" + std::to_string(status);
    EXPECT_TRUE(waitUntil([&] { return row(shellRow) == shellLine; })) << dump();
    std::string coloured = row(shellRow, true);
    if (coloured.starts_with(kDefaultForeground)) coloured.erase(0, kDefaultForeground.size());
    EXPECT_TRUE(coloured.starts_with(shellLine)) << coloured;
    EXPECT_TRUE(cursor().ends_with(" 1")) << dump();
  }

  // A directory in the way of the full export's text file stops the run
  // while the cursor is hidden at the field; the error stop then shows the
  // cursor, writes from the start of row 16, says on standard error what to
  // do and only then waits for a key.
  void startFailingExport() {
    fs::create_directory(data_ / "TELVORIN.TXT");
    startRun();
    waitForPrompt(kExportPromptRows, cursorAt(14, 1));
    sendKeys({"Enter"});
    ASSERT_TRUE(waitUntil([&] {
      return row(20) == "Hit any key to return to system" && cursor() == cursorAt(20, 32);
    })) << dump();
    EXPECT_EQ(rows(15, 16), (std::vector<std::string>{"", ""})) << dump();
    EXPECT_TRUE(row(17).starts_with("Error 75 occurred in module TELVORIN at address ")) << dump();
    EXPECT_EQ(row(18),
              "telvorin: TELVORIN.TXT: Is a directory; move it out of the way and run again.")
        << dump();
    EXPECT_EQ(row(19), "") << dump();
  }

  // The error stop drops keys typed before it asks, so the key is pressed
  // again until the run has ended.
  int pressUntilEnd(const std::string& key) {
    const fs::path status = directory_ / "status";
    for (int press = 0; press < 25 && !fs::exists(status); ++press) {
      sendKeys({key});
      waitWithin(std::chrono::milliseconds(200), [&] { return fs::exists(status); });
    }
    return waitForStatus();
  }

  void killRun() { ASSERT_EQ(kill(std::stoi(readFile(directory_ / "pid")), SIGTERM), 0); }

  // Another run of the program, beside the one in the pane, in its directory.
  struct BesideRun {
    int status;
    std::string output;
    std::string errors;
  };
  BesideRun runBeside(const std::vector<std::string>& arguments) {
    const fs::path output = directory_ / "beside.out";
    const fs::path errors = directory_ / "beside.err";
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_RDONLY);
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      setenv("LC_ALL", kLocale, 1);
      if (chdir(data_.c_str()) != 0) _exit(126);
      std::vector<char*> argv = {const_cast<char*>(TELVORIN_BINARY)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(output), readFile(errors)};
  }

  // Each file of the data directory and its bytes.
  std::vector<std::pair<std::string, std::string>> snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : this->files()) files.emplace_back(name, readFile(data_ / name));
    return files;
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(data_)) {
      names.push_back(file.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string tmux_;
  std::string socket_;
  int runs_ = 0;
  // The size of the pane of the next run.
  int paneColumns_ = 80;
  int paneRows_ = 25;
  fs::path directory_;
  fs::path data_;
};

TEST_F(TerminalTest, ExportPromptEditsTheFieldAndExportsTheList) {
  startRun();
  waitForPrompt(kExportPromptRows, cursorAt(14, 1));
  EXPECT_TRUE(row(12, true).starts_with("  \x1b[32m全")) << row(12, true);
  EXPECT_TRUE(row(13, true).starts_with("       \x1b[32m[Esc]")) << row(13, true);

  struct Step {
    std::vector<std::vector<std::string>> keys;
    std::string field;
    int column;
    bool bell;
  };
  const std::vector<Step> steps = {
      {{{"565"}}, "565", 4, false},
      {{{"Left", "Left"}}, "565", 2, false},
      {{{"Home"}}, "565", 1, false},
      {{{"-H", "1b", "5b", "32", "7e"}, {"9"}}, "9565", 2, false},  // Ins, then insert
      {{{"BSpace"}}, "565", 1, false},
      {{{"End"}, {"-l", ",999"}}, "565,999", 8, false},
      {{{"S-Left"}}, "565,999", 1, false},
      {{{"S-Right"}}, "565,999", 8, false},
      {{{"Left", "DC"}}, "565,99", 7, false},
      {{{"9"}}, "565,999", 8, false},
      {{{"x"}}, "565,999", 8, true},
      {{{"-l", "５"}}, "565,999", 8, true},
  };
  for (const Step& step : steps) {
    for (const std::vector<std::string>& keys : step.keys) sendKeys(keys);
    EXPECT_TRUE(waitUntil([&] {
      return row(14) == step.field && cursor() == cursorAt(14, step.column) &&
             bellRang() == step.bell;
    })) << step.field
        << "\n"
        << dump();
  }
  EXPECT_TRUE(row(14, true).starts_with("\x1b[97m565,999")) << row(14, true);

  sendKeys({"Enter"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(data_ / "TELVORIN.565"), "565-0871,T\r\n");
  EXPECT_EQ(readFile(data_ / "TELVORIN.999"), "999-0000,Z\r\n");
  EXPECT_FALSE(fs::exists(data_ / "TELVORIN.TXT"));
  expectTerminalRestored(16, 0);
}

TEST_F(TerminalTest, SpaceTurnsFromTheUpdatePromptToTheFullExport) {
  writeFile(data_ / "TELVORIN.565", "565-0871,T\r\n");
  startRun();
  waitForPrompt(kUpdatePromptRows, cursorAt(14, 2));
  sendKeys({"Space"});
  waitForPrompt(kExportPromptRows, cursorAt(14, 1));
  sendKeys({"Enter"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(data_ / "TELVORIN.TXT"), kAllEntries);
  EXPECT_TRUE(row(15, true).starts_with("\x1b[93m完了")) << row(15, true);
  EXPECT_EQ(row(15), "完了");
  expectTerminalRestored(16, 0);
}

TEST_F(TerminalTest, UpdatePromptBeepsAtOtherKeysAndEnterUpdates) {
  writeFile(data_ / "TELVORIN.565", "565-0871,U\r\n");
  startRun();
  waitForPrompt(kUpdatePromptRows, cursorAt(14, 2));
  sendKeys({"x"});
  EXPECT_TRUE(waitUntil([&] { return bellRang(); })) << dump();
  EXPECT_EQ(cursor(), cursorAt(14, 2));
  sendKeys({"Enter"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT", "TELVORIN.OLD"}));
  EXPECT_NE(readFile(data_ / "TELVORIN.DAT").find(entry(565, 871, "U")), std::string::npos);
  EXPECT_EQ(row(15), "完了");
  expectTerminalRestored(16, 0);
}

TEST_F(TerminalTest, MissingBlockFileRingsAndSaysWhereToRun) {
  fs::remove(data_ / "TELVORIN.DAT");
  startRun();
  EXPECT_EQ(waitForStatus(), 1) << dump();
  EXPECT_TRUE(row(12, true).starts_with(
      "     \x1b[91mTELVORIN.DAT のあるディレクトリで、このプログラムを実行して下さい。"))
      << row(12, true);
  EXPECT_TRUE(bellRang());
  // The plain line on standard error comes once the screen is left, from row 16.
  expectTerminalRestored(17, 1);
  EXPECT_EQ(row(16),
            "telvorin: no TELVORIN.DAT here: run telvorin in the directory that holds it.");
}

TEST_F(TerminalTest, UsageTextShowsReadablyAndWaitsForAKey) {
  startRun("'?'");
  const std::vector<std::string> usage = {
      "",
      "このプログラムはコマンドラインに何も指定しないで立ち上げれば結構です。",
      "もしコマンドラインを使用したい場合は、作成したい郵便番号を指定して下",
      "さい。all で全部をテキストにします。",
      "",
      "　update でテキスト化されたデータから、TELVORIN.DAT を更新します。",
      "",
      "        例      telvorin",
  };
  ASSERT_TRUE(waitUntil([&] { return rows(1, 8) == usage; })) << dump();
  sendKeys({"x"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.DAT"}));
  expectTerminalRestored(15, 0);
}

// A pager switches the terminal too: the reader of the pipe takes the
// terminal's mode while the run would still hold it, and finds it as before.
TEST_F(TerminalTest, UsageTextIntoAPipeNeitherWaitsNorTouchesTheTerminal) {
  startRun("'?' | { sleep 0.2; stty -g < /dev/tty > ../during; cat > ../usage; }");
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(directory_ / "during"), readFile(directory_ / "before"));
  const std::string usage = readFile(directory_ / "usage");
  EXPECT_EQ(usage.size(), 372u);
  EXPECT_TRUE(usage.ends_with("\t\t\t\t\tHit any key.\r\n")) << usage;
  expectTerminalRestored(1, 0);
}

// Keys come from the terminal, yet none waits: --help and -h write lines
// on the terminal or into a pipe, and --version is a line on the terminal.
TEST_F(TerminalTest, HelpAndVersionEndWithoutAKey) {
  const std::string help = convertForTerminal(kHelpText, LocaleCharset::utf8);
  startRun("-h");
  EXPECT_EQ(waitForStatus(), 0) << dump();
  // Longer than the pane: its last line stands above the shell's.
  EXPECT_TRUE(help.ends_with(row(24) + "\n")) << dump();
  expectTerminalRestored(25, 0);
  stopRun();

  startRun("--help | cat > ../help.out");
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(directory_ / "help.out"), help);
  expectTerminalRestored(1, 0);
  stopRun();

  startRun("--version");
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(row(1), "telvorin " TELVORIN_VERSION);
  expectTerminalRestored(2, 0);
}

// The text asked for, lost, stops the run with the write's error; the error
// stop's own line is lost with it, and the plain line comes on standard
// error, the terminal.
TEST_F(TerminalTest, UsageTextOrVersionIntoAFullDeviceEndsWithError61) {
  const std::string line =
      "telvorin: standard output: No space left on device; send the output where it can be "
      "written and run again.";
  for (const char* arguments : {"'?' > /dev/full", "--help > /dev/full", "--version > /dev/full"}) {
    SCOPED_TRACE(arguments);
    startRun(arguments);
    EXPECT_EQ(waitForStatus(), 61) << dump();
    EXPECT_EQ(row(1) + row(2), line) << dump();
    expectTerminalRestored(3, 61);
    stopRun();
  }
}

TEST_F(TerminalTest, EscAndCtrlCAtTheExportPromptEndWithoutTextFiles) {
  for (const char* key : {"Escape", "C-c"}) {
    SCOPED_TRACE(key);
    startRun();
    waitForPrompt(kExportPromptRows, cursorAt(14, 1));
    sendKeys({"12", key});
    EXPECT_EQ(waitForStatus(), 0) << dump();
    EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"}));
    expectTerminalRestored(16, 0);
    stopRun();
  }
}

// Keys from a pipe or a file that run out end the run as Esc does.
TEST_F(TerminalTest, TheEndOfRedirectedKeysEndsAsEscDoes) {
  struct Case {
    std::string arguments;
    std::string before;
    bool textFile;
    std::vector<std::string> prompt;
    std::string field;
  };
  const Case cases[] = {
      {"", "printf 56 |", false, kExportPromptRows, "56"},
      {"< /dev/null", "", true, kUpdatePromptRows, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + c.arguments);
    if (c.textFile) writeFile(data_ / "TELVORIN.565", "565-0871,U\r\n");
    startRun(c.arguments, c.before);
    EXPECT_EQ(waitForStatus(), 0) << dump();
    EXPECT_EQ(rows(10, 14), (std::vector<std::string>{c.prompt[0], c.prompt[1], c.prompt[2],
                                                      c.prompt[3], c.field}))
        << dump();
    EXPECT_EQ(rows(15, 16), (std::vector<std::string>{"", "rc=0"})) << dump();
    expectTerminalRestored(16, 0);
    stopRun();
  }
}

TEST_F(TerminalTest, EndSignalAtThePromptRestoresTheTerminal) {
  startRun();
  waitForPrompt(kExportPromptRows, cursorAt(14, 1));
  sendKeys({"12"});
  ASSERT_TRUE(waitUntil([&] { return row(14) == "12"; })) << dump();
  killRun();
  EXPECT_EQ(waitForStatus(), 128 + SIGTERM) << dump();
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"}));
  EXPECT_EQ(row(14), "12");
  // The shell's own word for the signal takes row 16.
  expectTerminalRestored(17, 128 + SIGTERM);
  EXPECT_EQ(row(16), "Terminated");
}

// As under nohup: a SIGHUP ignored when the run started stays ignored.
TEST_F(TerminalTest, HangupIgnoredAtStartLeavesThePromptWaiting) {
  const fs::path program = directory_ / "ignore-hangup.sh";
  writeFile(program, std::string("trap '' HUP\nexec ") + TELVORIN_BINARY + " \"$@\"\n");
  startRun("", "", "sh " + program.string());
  waitForPrompt(kExportPromptRows, cursorAt(14, 1));
  ASSERT_EQ(kill(std::stoi(readFile(directory_ / "pid")), SIGHUP), 0);
  sendKeys({"565", "Enter"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(data_ / "TELVORIN.565"), "565-0871,T\r\n");
  expectTerminalRestored(16, 0);
}

TEST_F(TerminalTest, ErrorStopWaitsForAKeyAndRestoresTheTerminal) {
  startFailingExport();
  EXPECT_EQ(pressUntilEnd("x"), 75) << dump();
  EXPECT_TRUE(fs::is_directory(data_ / "TELVORIN.TXT"));
  // Nothing more after the key: the shell goes on below its prompt.
  expectTerminalRestored(21, 75);
}

TEST_F(TerminalTest, EndSignalDuringTheErrorStopsWaitEndsItsLine) {
  startFailingExport();
  killRun();
  EXPECT_EQ(waitForStatus(), 128 + SIGTERM) << dump();
  EXPECT_EQ(row(20), "Hit any key to return to system");
  expectTerminalRestored(22, 128 + SIGTERM);
  EXPECT_EQ(row(21), "Terminated");
}

const std::string kLockRefused =
    "telvorin: another telvorin is working in this directory: wait until it ends, then run "
    "again.";

// A run waiting for its user holds the directory shared: a lookup runs
// beside it, a run that writes still does not.
TEST_F(TerminalTest, LookupsRunBesideAWaitingPromptOrErrorStop) {
  enum class Wait { exportPrompt, updatePrompt, errorStop };
  for (const Wait wait : {Wait::exportPrompt, Wait::updatePrompt, Wait::errorStop}) {
    SCOPED_TRACE(static_cast<int>(wait));
    if (wait == Wait::updatePrompt) writeFile(data_ / "TELVORIN.565", "565-0871,U\r\n");
    if (wait == Wait::errorStop) {
      startFailingExport();
    } else {
      startRun();
      waitForPrompt(wait == Wait::exportPrompt ? kExportPromptRows : kUpdatePromptRows,
                    cursorAt(14, wait == Wait::exportPrompt ? 1 : 2));
    }
    const std::vector<std::string> before = files();
    const BesideRun lookup = runBeside({"--find", "565-0871"});
    EXPECT_EQ(lookup.status, 0) << lookup.errors;
    EXPECT_EQ(lookup.output, "565-0871,T\n");
    EXPECT_EQ(lookup.errors, "");
    const BesideRun writer = runBeside({"all"});
    EXPECT_EQ(writer.status, 70);
    EXPECT_EQ(writer.errors, kLockRefused + "\n");
    EXPECT_EQ(files(), before);
    if (wait == Wait::errorStop) {
      EXPECT_EQ(pressUntilEnd("x"), 75) << dump();
      fs::remove(data_ / "TELVORIN.TXT");
    } else {
      sendKeys({"Escape"});
      EXPECT_EQ(waitForStatus(), 0) << dump();
    }
    fs::remove(data_ / "TELVORIN.565");
    stopRun();
  }
}

// The job chosen at a prompt waits up to two seconds for the lookups beside
// it to end; past that it ends with error 70 and has changed nothing.
TEST_F(TerminalTest, AJobChosenAtAPromptWaitsForReadersThenGivesWay) {
  struct Case {
    bool textFile;
    std::vector<std::string> keys;
    std::chrono::milliseconds held;  // 0: until the run has given way
    int status;
    std::vector<std::string> files;
  };
  const std::vector<std::string> updated = {"TELVORIN.CTR", "TELVORIN.DAT", "TELVORIN.OLD"};
  const std::vector<std::string> exported = {"TELVORIN.565", "TELVORIN.CTR", "TELVORIN.DAT"};
  const Case cases[] = {
      {true, {"Enter"}, std::chrono::milliseconds(500), 0, updated},
      {false, {"565", "Enter"}, std::chrono::milliseconds(500), 0, exported},
      {true, {"Enter"}, std::chrono::milliseconds(0), 70, {}},
      {false, {"565", "Enter"}, std::chrono::milliseconds(0), 70, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front() + " " + std::to_string(c.held.count()));
    if (c.textFile) writeFile(data_ / "TELVORIN.565", "565-0871,U\r\n");
    startRun();
    waitForPrompt(c.textFile ? kUpdatePromptRows : kExportPromptRows,
                  cursorAt(14, c.textFile ? 2 : 1));
    const auto before = snapshot();
    const int reader = open(data_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
    sendKeys(c.keys);
    if (c.status == 0) {
      std::this_thread::sleep_for(c.held);
      close(reader);
      EXPECT_EQ(waitForStatus(), 0) << dump();
      EXPECT_EQ(files(), c.files);
    } else {
      ASSERT_TRUE(waitUntil([&] { return row(21) == "Hit any key to return to system"; }))
          << dump();
      EXPECT_TRUE(row(17).starts_with("Error 70 occurred in module TELVORIN at address "))
          << dump();
      EXPECT_EQ(row(18) + row(19), kLockRefused) << dump();
      close(reader);
      EXPECT_EQ(pressUntilEnd("x"), 70) << dump();
      EXPECT_EQ(snapshot(), before);
    }
    for (const char* name : {"TELVORIN.565", "TELVORIN.OLD"}) fs::remove(data_ / name);
    stopRun();
  }
}

// One grid, so one drawing in every locale: an EUC-JP or a Shift-JIS
// terminal gets the cells of the UTF-8 one, their Japanese in its own set.
TEST_F(TerminalTest, EucJpAndShiftJisScreensDrawTheCellsOfTheUtf8One) {
  const fs::path locales = directory_ / "locales";
  if (!buildJapaneseLocale(locales, "EUC-JP", "ja_JP.EUC-JP") ||
      !buildJapaneseLocale(locales, "SHIFT_JIS", "ja_JP.SJIS"))
    GTEST_SKIP() << "localedef cannot build ja_JP";
  const struct {
    std::string locale;
    const char* charset;
    std::string_view mark;  // 完
  } cases[] = {
      {"C.UTF-8", "UTF-8", "完"},
      {"ja_JP.EUC-JP", "EUC-JP-MS", "\xB4\xB0"},
      {"ja_JP.SJIS", "CP932", "\x8A\xAE"},
  };
  std::vector<std::string> drawings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Each run rebuilds the index, so that each shows the same wait.
    for (const char* name : {"TELVORIN.CTR", "TELVORIN.565"}) fs::remove(data_ / name);
    const fs::path wrapper = directory_ / "locale.sh";
    writeFile(wrapper, "#!/bin/sh\nLOCPATH=" + locales.string() + " LC_ALL=" + c.locale +
                           " exec script -qec " TELVORIN_BINARY " ../bytes\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    startRun("", "", wrapper.string());
    ASSERT_TRUE(waitUntil([&] { return cursor() == cursorAt(14, 1); })) << dump();
    sendKeys({"565", "Enter"});
    EXPECT_EQ(waitForStatus(), 0) << dump();
    EXPECT_EQ(readFile(data_ / "TELVORIN.565"), "565-0871,T\r\n");
    // Between the lines of script(1) that name the time.
    std::string bytes = readFile(directory_ / "bytes");
    bytes = bytes.substr(0, bytes.rfind("\nScript done")).substr(bytes.find('\n') + 1);
    EXPECT_NE(bytes.find(c.mark), std::string::npos) << bytes;
    drawings.push_back(convertWhole(bytes, "UTF-8", c.charset).value_or("(not converted)"));
    stopRun();
  }
  EXPECT_EQ(drawings[1], drawings[0]);
  EXPECT_EQ(drawings[2], drawings[0]);
}

// The terminal reflows its lines when it changes size; the grid is the
// truth, and a terminal too small for the window shows what fits, the
// window's rows on its last rows.
TEST_F(TerminalTest, ResizeRepaintsTheWindowWholeFromTheGrid) {
  startRun();
  waitForPrompt(kExportPromptRows, cursorAt(14, 1));
  sendKeys({"565,1234"});
  ASSERT_TRUE(waitUntil([&] { return row(14) == "565,1234"; })) << dump();

  tmux({"resize-window", "-t", "0", "-x", "60", "-y", "12"});
  EXPECT_TRUE(waitUntil([&] {
    return row(6) == "テキスト・ファイルにする３桁の郵便番号を記入して下さい。コン" &&
           row(8) == "  全データのテキスト化のためには、3.4MB ほどの空きが必要です" &&
           row(10) == "565,1234" && cursor() == cursorAt(10, 9);
  })) << dump();

  tmux({"resize-window", "-t", "0", "-x", "80", "-y", "25"});
  waitForPrompt(kExportPromptRows, cursorAt(14, 9));
  EXPECT_EQ(rows(9, 16), (std::vector<std::string>{"", kExportPromptRows[0], kExportPromptRows[1],
                                                   kExportPromptRows[2], kExportPromptRows[3],
                                                   "565,1234", "", ""}))
      << dump();
  sendKeys({"Escape"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  expectTerminalRestored(16, 0);
}

// Fewer than 16 rows: the window on the last 8, what is typed seen, the mark
// above the shell's line.
TEST_F(TerminalTest, ATerminalOf40By12ShowsTheWindowOnItsLastRows) {
  paneColumns_ = 40;
  paneRows_ = 12;
  startRun();
  const std::vector<std::string> prompt = {
      "テキスト・ファイルにする３桁の郵便番号を",
      "番号を処理します。(ex. 001,325,565)。 [E",
      "  全データのテキスト化のためには、3.4MB",
      "       [Esc] で何もせず終わります。",
  };
  ASSERT_TRUE(waitUntil([&] { return rows(6, 9) == prompt && cursor() == cursorAt(10, 1); }))
      << dump();
  sendKeys({"565"});
  EXPECT_TRUE(waitUntil([&] { return row(10) == "565" && cursor() == cursorAt(10, 4); })) << dump();
  sendKeys({"Enter"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(data_ / "TELVORIN.565"), "565-0871,T\r\n");
  EXPECT_EQ(rows(10, 11), (std::vector<std::string>{"565", "完了"})) << dump();
  expectTerminalRestored(12, 0);
}

// Too small for the prompts: one line instead, nothing drawn, no text file
// written, a status of its own; the shell goes on under the line. A job
// that asks nothing runs undrawn.
TEST_F(TerminalTest, ATerminalTooSmallForThePromptsGetsOneLineAndStatus3) {
  struct Case {
    int columns;
    int rows;
  };
  for (const Case& c : {Case{39, 25}, Case{80, 7}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    paneColumns_ = c.columns;
    paneRows_ = c.rows;
    startRun();
    EXPECT_EQ(waitForStatus(), 3) << dump();
    const std::string line = plainTerminalSizeLine(c.columns, c.rows);
    const std::string joined = tmux({"capture-pane", "-p", "-J", "-t", "0"});
    EXPECT_TRUE(joined.starts_with(line)) << joined;
    const int lineRows = (static_cast<int>(line.size()) - 1 + c.columns - 1) / c.columns;
    expectTerminalRestored(lineRows + 1, 3);
    EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"}));
    stopRun();
  }
  startRun("565");
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(data_ / "TELVORIN.565"), "565-0871,T\r\n");
  expectTerminalRestored(1, 0);
}

// Everything the run writes to the terminal passes through script(1) into a
// file: a dumb terminal gets no escape sequence, but the prompt's lines, the
// field as typed and the completion mark as plain lines, and its keys answer
// the prompt.
TEST_F(TerminalTest, DumbTerminalGetsPlainLinesAndNoEscapeSequence) {
  const fs::path wrapper = directory_ / "dumb.sh";
  writeFile(wrapper, "#!/bin/sh\nTERM=dumb exec script -qec " TELVORIN_BINARY " ../bytes\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  startRun("", "", wrapper.string());
  ASSERT_TRUE(waitUntil([&] { return rows(1, 4) == kExportPromptRows; })) << dump();
  sendKeys({"x"});
  ASSERT_TRUE(waitUntil([&] { return bellRang(); })) << dump();
  sendKeys({"565"});
  ASSERT_TRUE(waitUntil([&] { return row(5) == "565"; })) << dump();
  // A change that is not at the end takes a new line.
  sendKeys({"BSpace"});
  ASSERT_TRUE(waitUntil([&] { return row(6) == "56"; })) << dump();
  sendKeys({"5", "Enter"});
  EXPECT_EQ(waitForStatus(), 0) << dump();
  EXPECT_EQ(readFile(data_ / "TELVORIN.565"), "565-0871,T\r\n");
  EXPECT_EQ(rows(5, 8), (std::vector<std::string>{"565", "565", "完了", "rc=0"})) << dump();
  const std::string bytes = readFile(directory_ / "bytes");
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
  EXPECT_NE(bytes.find('\a'), std::string::npos) << bytes;
  EXPECT_EQ(readFile(directory_ / "after"), readFile(directory_ / "before"));
}

}  // namespace
}  // namespace telvorin
