// The whole program run as a user runs it: in a scratch data directory, with
// standard input and output redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/texts.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string output;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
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
  const uint16_t word = suffix < 0 ? 0 : static_cast<uint16_t>(~suffix);
  std::string bytes = {'\0', static_cast<char>(prefix & 0xFF), static_cast<char>(prefix >> 8),
                       static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
  return bytes + std::string(text);
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "telvorin-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs the program in the scratch directory with input as standard input.
  RunResult run(const std::vector<std::string>& arguments, std::string_view input = "") {
    const fs::path inputPath = directory_ / "stdin.bytes";
    const fs::path outputPath = directory_ / "stdout.bytes";
    writeFile(inputPath, input);
    const pid_t child = fork();
    if (child == 0) {
      setsid();  // no controlling terminal: the run draws on no one's screen
      if (chdir(directory_.c_str()) != 0) _exit(120);
      const int in = open(inputPath.c_str(), O_RDONLY);
      const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      std::vector<char*> argv = {const_cast<char*>(TELVORIN_BINARY)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(TELVORIN_BINARY, argv.data());
      _exit(121);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = readFile(outputPath);
    fs::remove(inputPath);
    fs::remove(outputPath);
    return result;
  }

  void makeStore() {
    writeFile(directory_ / "TELVORIN.DAT",
              blockOf({entry(1, 1, "A"), entry(565, 871, "T"), entry(565, -1, "")}) +
                  blockOf({entry(999, 0, "Z")}));
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(directory_)) {
      names.push_back(file.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string file(const char* name) const { return readFile(directory_ / name); }

  fs::path directory_;
};

TEST_F(RunTest, QuestionMarkWritesTheUsageTextAndLooksAtNoFile) {
  const RunResult result = run({"565?"}, "x");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kUsageText);
  EXPECT_TRUE(files().empty());
}

TEST_F(RunTest, MissingBlockFileSoundsTheBellAndEndsWithStatusOne) {
  const RunResult result = run({"all"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "\a");
  EXPECT_TRUE(files().empty());
}

TEST_F(RunTest, AllRebuildsTheIndexAndWritesEveryEntry) {
  makeStore();
  const RunResult result = run({"all"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(file("TELVORIN.CTR"), "1,1\r\n2,999\r\n");
  EXPECT_EQ(file("TELVORIN.TXT"), "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n");
}

TEST_F(RunTest, ListExportWritesOneFilePerPrefix) {
  makeStore();
  EXPECT_EQ(run({"565,", "999"}).status, 0);
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
  EXPECT_EQ(file("TELVORIN.999"), "999-0000,Z\r\n");
  EXPECT_FALSE(fs::exists(directory_ / "TELVORIN.TXT"));
}

TEST_F(RunTest, KeysFromStandardInputAnswerThePrompts) {
  makeStore();
  EXPECT_EQ(run({}, "565\r").status, 0);
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
  // Text files present: Space turns from the update prompt to the export
  // prompt, where Enter alone exports everything.
  EXPECT_EQ(run({}, " \n").status, 0);
  EXPECT_EQ(file("TELVORIN.TXT"), "001-0001,A\r\n565-0871,T\r\n565     ,\r\n999-0000,Z\r\n");
  EXPECT_EQ(file("TELVORIN.565"), "565-0871,T\r\n565     ,\r\n");
}

TEST_F(RunTest, EscAndTheEndOfInputEndWithoutWritingTextFiles) {
  makeStore();
  for (const char* input : {"\x1b", "12", ""}) {
    EXPECT_EQ(run({}, input).status, 0) << input;
    EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"})) << input;
  }
}

TEST_F(RunTest, ErrorStopWritesItsLineAndEndsWithTheErrorNumber) {
  makeStore();
  writeFile(directory_ / "TELVORIN.CTR", "1,1\r\n2,999\r\n\r\n");
  const RunResult result = run({"all"});
  EXPECT_EQ(result.status, 62);
  EXPECT_TRUE(std::regex_match(
      result.output,
      std::regex("\r\nError 62 occurred in module TELVORIN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << result.output;
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"}));
}

}  // namespace
}  // namespace telvorin
