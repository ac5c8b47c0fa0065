// The whole program run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/run_fixture.h"
#include "driver/texts.h"

namespace telvorin {
namespace {

namespace fs = std::filesystem;

class RunTest : public ProgramRunTest {};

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
      std::regex(
          "\r\nError 62 occurred in module TELVORIN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << result.output;
  EXPECT_EQ(files(), (std::vector<std::string>{"TELVORIN.CTR", "TELVORIN.DAT"}));
}

// The block file is opened, and a missing index rebuilt, before the mode
// decision reads a number from the tail: a tail that raises 13 there comes
// second to what the index does.
TEST_F(RunTest, BlockFileIsOpenedBeforeTheTailIsReadAsANumber) {
  const struct {
    const char* index;  // nullptr: no TELVORIN.CTR at start
    int status;
    const char* indexAfter;
  } cases[] = {{nullptr, 13, "1,1\r\n2,999\r\n"},
               {"1,1\r\n2,999\r\n\r\n", 62, "1,1\r\n2,999\r\n\r\n"}};
  for (const auto& c : cases) {
    makeStore();
    fs::remove(directory_ / "TELVORIN.CTR");
    if (c.index != nullptr) writeFile(directory_ / "TELVORIN.CTR", c.index);
    const RunResult result = run({"1.5%"});
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_EQ(file("TELVORIN.CTR"), c.indexAfter);
  }
}

// Without a screen the refusal also goes to standard error, so that a script
// learns which line to mend.
TEST_F(RunTest, RefusedUpdateNamesTheLineOnStandardErrorAndEndsWithStatusOne) {
  makeStore();
  writeFile(directory_ / "TELVORIN.TXT", "565-0871,T\r\n001-0001,A\r\n");
  const RunResult result = run({"update"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.errorOutput.starts_with("TELVORIN.TXT \x82\xCC 2 \x8D\x73\x96\xDA: "))
      << result.errorOutput;
  EXPECT_TRUE(result.errorOutput.ends_with("\x82\xA2\x81\x42\r\n")) << result.errorOutput;
  EXPECT_EQ(file("TELVORIN.DAT"), storeBytes());
  EXPECT_EQ(file("TELVORIN.TXT"), "565-0871,T\r\n001-0001,A\r\n");
}

}  // namespace
}  // namespace telvorin
