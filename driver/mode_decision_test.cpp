/*
 * Checks the mode decision with tables of command tails and directory listings, without touching a
 * directory. Each listing is built in memory as an OwnFiles and given to the decision functions
 * together with a tail. The second test also holds the early answer for a full-text update against
 * planRun, so that the two cannot drift apart unseen for the tails listed.
 */
#include "driver/mode_decision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace telvorin {
namespace {

// Builds the listing a directory scan would otherwise supply. The files must not outnumber the
// slots, since nothing here checks for that.
OwnFiles namesOf(const std::vector<const char*>& files) {
  OwnFiles names;
  for (const char* file : files) {
    // The index is raised before it is used, so lastIndex ends on the slot of the last name
    // filled.
    auto& slot = names.slots[++names.lastIndex];
    // The count takes in the ending zero, and the smaller of the two sizes keeps a long name from
    // running past its slot.
    std::memcpy(slot.data(), file, std::min(std::strlen(file) + 1, slot.size()));
  }
  return names;
}

// One row: what goes into planRun, and the two parts of the plan expected back.
struct PlanCase {
  const char* tail;
  std::vector<const char*> files;
  RunChoice choice;
  const char* exportTail;  // the command tail the export side sees
};

// The rows cover the order of the tests as much as the words: "565UP" stays an export beside text
// files, and "UPDATE" without them falls back to the export prompt.
TEST(ModeDecisionTest, CommandTailAndTextFilesChooseTheJob) {
  const std::vector<const char*> none = {"TELVORIN.DAT"};
  const std::vector<const char*> full = {"TELVORIN.DAT", "TELVORIN.CTR", "TELVORIN.TXT"};
  const std::vector<const char*> one = {"TELVORIN.DAT", "TELVORIN.045"};
  // The highest prefix, listed before the store, so that neither the end of the range nor the
  // position in the listing hides a text file.
  const std::vector<const char*> last = {"TELVORIN.999", "TELVORIN.DAT"};
  // An empty exportTail beside a tail that is not empty means that planRun dropped the tail, as
  // for "0" without text files; with one present, the same "0" is kept for the update prompt.
  const PlanCase cases[] = {
      {"", none, RunChoice::exportPrompt, ""},
      {"", full, RunChoice::updatePrompt, ""},
      {"", one, RunChoice::updatePrompt, ""},
      {"", last, RunChoice::updatePrompt, ""},
      {"ALL", none, RunChoice::fullExport, "ALL"},
      {"ALL", full, RunChoice::fullExport, "ALL"},
      {"565,ALL ALL", full, RunChoice::fullExport, "565,ALL ALL"},
      {"BALLAD", none, RunChoice::fullExport, "BALLAD"},
      {"565", full, RunChoice::listExport, "565"},
      {"123,252,464,585,999", none, RunChoice::listExport, "123,252,464,585,999"},
      {"0565", one, RunChoice::listExport, "0565"},
      {"1 2", none, RunChoice::listExport, "1 2"},
      {"UPDATE", one, RunChoice::update, "UPDATE"},
      {"SETUP", full, RunChoice::update, "SETUP"},
      {"565UP", one, RunChoice::listExport, "565UP"},
      {"UPDATE", none, RunChoice::exportPrompt, ""},
      {"FOO", full, RunChoice::updatePrompt, "FOO"},
      {"0", one, RunChoice::updatePrompt, "0"},
      {"-5", one, RunChoice::updatePrompt, "-5"},
      {",565", one, RunChoice::updatePrompt, ",565"},
      {"0", none, RunChoice::exportPrompt, ""},
      {"FOO", none, RunChoice::exportPrompt, ""},
      // Names that only look like text files are not text files.
      {"UPDATE",
       {"TELVORIN.DAT", "TELVORIN.000", "TELVORIN.1", "telvorin.txt", "TELVORIN.OLD",
        "TELVORIN.BAK"},
       RunChoice::exportPrompt,
       ""},
  };
  // The tail is printed in quotes, so that a failure in a row with an empty tail can still be told
  // apart.
  for (const PlanCase& c : cases) {
    const OwnFiles names = namesOf(c.files);
    const RunPlan plan = planRun(c.tail, names);
    EXPECT_EQ(plan.choice, c.choice) << "tail '" << c.tail << "'";
    EXPECT_EQ(plan.commandTail, c.exportTail) << "tail '" << c.tail << "'";
  }
}

// An update from TELVORIN.TXT known before a number is read from the tail;
// a tail that might begin a number is left to planRun.
TEST(ModeDecisionTest, KnowsAnUpdateFromTheFullTextBeforeAnyNumberIsRead) {
  const std::vector<const char*> full = {"TELVORIN.DAT", "TELVORIN.CTR", "TELVORIN.TXT"};
  const std::vector<const char*> one = {"TELVORIN.DAT", "TELVORIN.045"};
  const struct {
    const char* tail;
    std::vector<const char*> files;
    // False means only that the answer is left to planRun: "UPDATE" with TELVORIN.045 is not
    // decided here, yet the table above has planRun choose the update for it.
    bool decided;
  } cases[] = {
      {"UPDATE", full, true},      {"SETUP", full, true}, {"UPDATE", one, false},
      {"UPDATE ALL", full, false}, {"", full, false},     {"FOO", full, false},
      {"0UP", full, false},        {"DUP", full, false},  {"EUP", full, false},
      {".5%UP", full, false},
  };
  for (const auto& c : cases) {
    const OwnFiles names = namesOf(c.files);
    EXPECT_EQ(decidesFullTextUpdate(c.tail, names), c.decided) << c.tail;
    // Checked in one direction only: an early yes must be an update in planRun too, while an early
    // no promises nothing.
    if (c.decided) {
      EXPECT_EQ(planRun(c.tail, names).choice, RunChoice::update) << c.tail;
    }
  }
}

// No number is judged on this way: "0" becomes a list export here, though planRun sends the same
// tail to a prompt.
TEST(ModeDecisionTest, SpaceAtTheUpdatePromptTakesTheCommandTailToTheExportSide) {
  struct {
    const char* tail;
    RunChoice choice;
  } cases[] = {{"", RunChoice::exportPrompt},
               {"FOO", RunChoice::listExport},
               {"0", RunChoice::listExport},
               {"XALL", RunChoice::fullExport}};
  for (const auto& c : cases) EXPECT_EQ(exportSideChoice(c.tail), c.choice) << c.tail;
}

}  // namespace
}  // namespace telvorin
