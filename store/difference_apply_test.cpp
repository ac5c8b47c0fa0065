/*
 * Tests the cancelling, applying and recognising of changes on small hand-made lists, all within
 * prefix 340. Two helpers build the entries and the changes. Texts are single letters, and the row
 * numbers serve as tags that tell which of several equal records was left or reported.
 */
#include "store/difference_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvorin {
namespace {

// Builds the word as the store has it: suffix 21 becomes 65514, its 16-bit complement, and a
// negative suffix becomes 0, an entry without suffix.
PrefixEntry stored(int32_t suffix, std::string text) {
  return {suffix < 0 ? uint16_t{0} : static_cast<uint16_t>(~suffix), std::move(text)};
}

DifferenceEntry change(int32_t code, std::string text, int32_t row = 0) {
  return {code, std::move(text), 0, row};
}

TEST(DifferenceApplyTest, AReissuedRecordCancelsOneForOne) {
  std::vector<DifferenceEntry> deletions = {change(3400021, "A", 1), change(3400021, "B", 2),
                                            change(3400021, "A", 3)};
  std::vector<DifferenceEntry> additions = {change(3400021, "C", 1), change(3400021, "A", 2),
                                            change(3400022, "A", 3)};
  // Only the first deletion of A finds a partner. The second finds that addition used, and the
  // other A has code 3400022, so rows 2 and 3 stay on the deletion side.
  EXPECT_EQ(cancelReissued(deletions, additions), 1);
  ASSERT_EQ(deletions.size(), 2u);
  EXPECT_EQ(deletions[0].row, 2);
  EXPECT_EQ(deletions[1].row, 3);
  ASSERT_EQ(additions.size(), 2u);
  EXPECT_EQ(additions[0].row, 1);
  EXPECT_EQ(additions[1].row, 3);
}

TEST(DifferenceApplyTest, DeletionsGoFirstThenAdditionsTakeTheirCodesPlace) {
  // One Z stands after the larger code 23 on purpose, to show that places are found without
  // relying on sorted entries.
  const std::vector<PrefixEntry> before = {stored(-1, "none"), stored(20, "X"), stored(21, "Y"),
                                           stored(21, "Z"),    stored(23, "W"), stored(21, "Z")};
  // The first takes only the earlier Z; Q is not there, and W is there under 23, not 24, so the
  // last two are reported missing.
  const std::vector<DifferenceEntry> deletions = {change(3400021, "Z", 1), change(3400021, "Q", 2),
                                                  change(3400024, "W", 3)};
  // E has no larger code after it and goes to the end; F goes before 20 but after the entry
  // without suffix; O follows N, by then the last of its code.
  const std::vector<DifferenceEntry> additions = {change(3400021, "N"), change(3400022, "M"),
                                                  change(3400099, "E"), change(3400001, "F"),
                                                  change(3400021, "O")};
  std::vector<PrefixEntry> entries = before;
  std::vector<const DifferenceEntry*> missing;
  applyChanges(entries, deletions, additions, missing);
  // The second Z is the last of its code, and the additions of 0021 follow
  // it; 0022 goes before the first larger code, wherever that stands.
  const std::vector<PrefixEntry> after = {
      stored(-1, "none"), stored(1, "F"),  stored(20, "X"), stored(21, "Y"), stored(22, "M"),
      stored(23, "W"),    stored(21, "Z"), stored(21, "N"), stored(21, "O"), stored(99, "E")};
  EXPECT_EQ(entries, after);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0]->row, 2);
  EXPECT_EQ(missing[1]->row, 3);
}

TEST(DifferenceApplyTest, ChangesShowOnceMadeAsOftenAsTheyAdd) {
  // M is there twice, so adding it once or twice counts as shown, and three times does not.
  const std::vector<PrefixEntry> entries = {stored(21, "Y"), stored(22, "M"), stored(22, "M")};
  const struct {
    std::string name;
    std::vector<DifferenceEntry> deletions;
    std::vector<DifferenceEntry> additions;
    bool shown;
  } cases[] = {
      {"nothing to do", {}, {}, true},
      {"a deletion gone, an addition there", {change(3400021, "Z")}, {change(3400022, "M")}, true},
      {"twice added, twice there", {}, {change(3400022, "M"), change(3400022, "M")}, true},
      {"thrice added, twice there",
       {},
       {change(3400022, "M"), change(3400022, "M"), change(3400022, "M")},
       false},
      {"a deletion still there", {change(3400021, "Y")}, {}, false},
      {"an addition of another code", {}, {change(3400023, "M")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(showsChanges(entries, c.deletions, c.additions), c.shown);
  }
}

}  // namespace
}  // namespace telvorin
