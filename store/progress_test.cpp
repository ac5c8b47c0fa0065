/*
 * Checks when the progress notes call the drawing callback, and that the figures are kept without
 * one. The recorder turns each call into a string in the vector behind drawingOn, so a test
 * compares the whole sequence, order included.
 */
#include "store/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvorin {
namespace {

// What a drawing sees at each step, as "prefix 565" and the like.
void recordStep(const Progress& progress, ProgressStep step) {
  // Holds only while drawingOn points to a vector of strings that is still alive.
  auto& drawn = *static_cast<std::vector<std::string>*>(progress.drawingOn);
  switch (step) {
    case ProgressStep::prefix:
      drawn.push_back("prefix " + std::to_string(progress.prefix));
      return;
    case ProgressStep::blockSearched:
      drawn.push_back("searched " + std::to_string(progress.blockSearched));
      return;
    case ProgressStep::blockWritten:
      drawn.push_back("written " + std::to_string(progress.blocksWritten) + " from " +
                      std::to_string(progress.firstPrefixWritten));
      return;
  }
}

TEST(ProgressTest, EachChangeIsDrawnOnceAndRepeatsAreNot) {
  std::vector<std::string> drawn;
  Progress progress{.draw = recordStep, .drawingOn = &drawn};
  // Block 0 counts as a change, because the figure starts at -1.
  noteBlockSearched(progress, 0);
  notePrefix(progress, 1);
  // Silent although a prefix was noted in between: each figure is compared with its own last
  // value.
  noteBlockSearched(progress, 0);
  noteBlockSearched(progress, 1);
  notePrefix(progress, 1);
  noteBlockWritten(progress, 1, 1);
  // A written block is drawn without comparison.
  noteBlockWritten(progress, 2, 1);
  notePrefix(progress, 2);
  EXPECT_EQ(drawn, (std::vector<std::string>{"searched 0", "prefix 1", "searched 1",
                                             "written 1 from 1", "written 2 from 1", "prefix 2"}));
}

// The read-only commands draw nothing; the record is still kept.
TEST(ProgressTest, WithoutDrawingTheRecordIsKept) {
  Progress progress;
  notePrefix(progress, 565);
  noteBlockSearched(progress, 12);
  noteBlockWritten(progress, 3, 564);
  EXPECT_EQ(progress.prefix, 565);
  EXPECT_EQ(progress.blockSearched, 12);
  EXPECT_EQ(progress.blocksWritten, 3);
  EXPECT_EQ(progress.firstPrefixWritten, 564);
}

}  // namespace
}  // namespace telvorin
