/*
 * Checks the undo list in two ways: by the files that undoAll leaves on disk, and by filling and
 * emptying the whole table. The list is static data that outlives a test, so both tests clear it
 * before they add names.
 */
#include "services/undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/test_support.h"

namespace telvorin {
namespace {

using UndoTest = ScratchDirectoryTest;

TEST_F(UndoTest, RemovesWhatIsStillRememberedAndNothingElse) {
  for (const char* name : {"TELVORIN.TXT.new", "TELVORIN.001.new", "TELVORIN.DAT", "KEEP"})
    std::ofstream(name) << "x";

  clearUndoPaths();
  addUndoPath(currentPlace("TELVORIN.TXT.new"));
  addUndoPath(currentPlace("TELVORIN.TXT.new"));
  addUndoPath(currentPlace("TELVORIN.001.new"));
  addUndoPath(currentPlace("TELVORIN.DAT"));
  // No such file was made, so its removal fails; undoAll takes no notice and empties the slot as
  // usual.
  addUndoPath(currentPlace("GONE"));
  dropUndoPath(currentPlace("TELVORIN.DAT"));
  undoAll();

  EXPECT_FALSE(std::filesystem::exists("TELVORIN.TXT.new"));
  EXPECT_FALSE(std::filesystem::exists("TELVORIN.001.new"));
  EXPECT_TRUE(std::filesystem::exists("TELVORIN.DAT"));
  EXPECT_TRUE(std::filesystem::exists("KEEP"));

  // Once undone, the list is empty: a file made again under that name stays.
  std::ofstream("TELVORIN.001.new") << "x";
  undoAll();
  EXPECT_TRUE(std::filesystem::exists("TELVORIN.001.new"));
}

TEST_F(UndoTest, EveryFreedSlotCanBeUsedAgain) {
  clearUndoPaths();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kUndoSlots; ++i) addUndoPath(currentPlace("F" + std::to_string(i)));
    for (int i = 0; i < kUndoSlots; ++i) dropUndoPath(currentPlace("F" + std::to_string(i)));
  }
  // Drops leave slotsInUse at 2048, so this add has to take an emptied slot; with none to reuse it
  // would raise kInternalError.
  EXPECT_NO_THROW(addUndoPath(currentPlace("LAST")));
  clearUndoPaths();
}

}  // namespace
}  // namespace telvorin
