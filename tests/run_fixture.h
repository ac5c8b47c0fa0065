// The whole program run as a user runs it: in a scratch data directory, with
// standard input and output redirected to files beside it. A run that does
// not end within kRunTimeout is killed and fails the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/scratch_directory.h"

namespace telvorin {

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended the run
  std::string output;
  std::string errorOutput;
  bool timedOut = false;
};

// What the child does besides: standard descriptors it starts without, a
// limit on the size of the files it writes (RLIMIT_FSIZE, 0 for none),
// another user to run as (0 for the one running the tests; root only), and
// NAME=VALUE settings of its environment.
struct ChildSetting {
  std::vector<int> closedDescriptors{};
  rlim_t fileSizeLimit = 0;
  uid_t user = 0;
  const char* locale = nullptr;  // LC_ALL for the run; none: as the tests have it
  std::vector<std::string> environment{};
};

class ProgramRunTest : public ::testing::Test {
 public:
  using Path = std::filesystem::path;

  static constexpr std::chrono::seconds kRunTimeout{20};

  static std::string readFile(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  static void writeFile(const Path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  }

  // One block: entries back to back, the terminator, blanks.
  static std::string blockOf(const std::vector<std::string>& entries) {
    std::string block;
    for (const std::string& entry : entries) block += entry;
    block += '\0';
    block.resize(4096, ' ');
    return block;
  }

  // A suffix below 0 makes an entry without suffix.
  static std::string entry(int prefix, int suffix, std::string_view text) {
    const uint16_t word = suffix < 0 ? 0 : static_cast<uint16_t>(~suffix);
    std::string bytes = {'\0', static_cast<char>(prefix & 0xFF), static_cast<char>(prefix >> 8),
                         static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
    return bytes + std::string(text);
  }

  // The store of makeStore: 001-0001 A, 565-0871 T and 565 without suffix in
  // block 1, 999-0000 Z in block 2.
  static std::string storeBytes() {
    return blockOf({entry(1, 1, "A"), entry(565, 871, "T"), entry(565, -1, "")}) +
           blockOf({entry(999, 0, "Z")});
  }

 protected:
  void SetUp() override {
    root_ = makeScratchDirectory("telvorin-run");
    ASSERT_FALSE(root_.empty());
    directory_ = root_ / "data";
    std::filesystem::create_directory(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  // Runs the program in the data directory with input as standard input.
  RunResult run(const std::vector<std::string>& arguments, std::string_view input = "") {
    return finish(start(arguments, input));
  }

  // Starts the program as run does, without waiting; runs side by side each
  // need a tag of their own for their input and output files.
  pid_t start(const std::vector<std::string>& arguments, std::string_view input = "",
              const std::string& tag = "", const ChildSetting& setting = {}) {
    writeFile(root_ / ("stdin" + tag), input);
    const pid_t child = fork();
    if (child == 0) {
      setsid();  // no controlling terminal: the run draws on no one's screen
      if (chdir(directory_.c_str()) != 0) _exit(120);
      const int in = open((root_ / ("stdin" + tag)).c_str(), O_RDONLY);
      const int out = open((root_ / ("stdout" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors =
          open((root_ / ("stderr" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(errors, 2);
      for (const int fd : {in, out, errors}) close(fd);
      for (const int fd : setting.closedDescriptors) close(fd);
      if (setting.locale != nullptr) setenv("LC_ALL", setting.locale, 1);
      if (setting.fileSizeLimit > 0) {
        const rlimit limit{setting.fileSizeLimit, setting.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (setting.user != 0 && (setresgid(setting.user, setting.user, setting.user) != 0 ||
                                setresuid(setting.user, setting.user, setting.user) != 0))
        _exit(122);
      for (const std::string& variable : setting.environment)
        putenv(const_cast<char*>(variable.c_str()));
      std::vector<char*> argv = {const_cast<char*>(TELVORIN_BINARY)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(TELVORIN_BINARY, argv.data());
      _exit(121);
    }
    return child;
  }

  RunResult finish(pid_t child, const std::string& tag = "") {
    RunResult result;
    const int status = waitWithTimeout(child, result.timedOut);
    EXPECT_FALSE(result.timedOut) << "the run did not end within " << kRunTimeout.count()
                                  << " s and was killed";
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = readFile(root_ / ("stdout" + tag));
    result.errorOutput = readFile(root_ / ("stderr" + tag));
    for (const char* stream : {"stdin", "stdout", "stderr"})
      std::filesystem::remove(root_ / (stream + tag));
    return result;
  }

  void makeStore() { writeFile(directory_ / "TELVORIN.DAT", storeBytes()); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(directory_)) {
      names.push_back(file.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string file(const char* name) const { return readFile(directory_ / name); }

  Path root_;
  Path directory_;

 private:
  // Waits for the child; past the timeout kills its whole process group.
  static int waitWithTimeout(pid_t child, bool& timedOut) {
    const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        timedOut = true;
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }
};

}  // namespace telvorin
