/*
 * Checks diffEntries through short strings: entriesOf makes one entry of each letter, and scriptOf
 * writes the edits back as signs and letters to compare with an expected script. Two further tests
 * build entries by hand, for differences in the words alone and for a change too large to trace.
 */
#include "store/entry_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvorin {
namespace {

// One entry a letter, all of one prefix; their texts are the letters.
std::vector<StoredEntry> entriesOf(const std::string& letters) {
  std::vector<StoredEntry> entries;
  for (size_t i = 0; i < letters.size(); ++i) {
    // The text is a view into letters, so the caller's string must outlive the entries.
    entries.push_back({{565, 0}, std::string_view(letters).substr(i, 1)});
  }
  return entries;
}

// "-b+x": b removed, then x added.
std::string scriptOf(const std::vector<EntryEdit>& edits, const std::string& before,
                     const std::string& after) {
  std::string script;
  for (const EntryEdit& edit : edits) {
    script += edit.added ? '+' : '-';
    // An addition's index counts in after and a removal's in before; at() throws on an index
    // outside its string.
    script += edit.added ? after.at(edit.index) : before.at(edit.index);
  }
  return script;
}

TEST(EntryDiffTest, GivesTheShortestEditInOrder) {
  // Several shortest edits can exist, and the scripts pin the one chosen. "abcdef" to "fedcba" can
  // keep just one letter, so it takes 5 removals and 5 additions, with f kept.
  const struct {
    std::string before;
    std::string after;
    std::string script;
  } cases[] = {
      {"", "", ""},
      {"abc", "abc", ""},
      {"", "ab", "+a+b"},
      {"ab", "", "-a-b"},
      {"abc", "axc", "-b+x"},
      {"abc", "abxc", "+x"},
      {"abcd", "acd", "-b"},
      {"abcabba", "cbabac", "-a-b+b-b+c"},
      {"aab", "ab", "-a"},
      {"xaaay", "xay", "-a-a"},
      {"abcdef", "fedcba", "-a-b-c-d-e+e+d+c+b+a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " -> " + c.after);
    const std::vector<EntryEdit> edits = diffEntries(entriesOf(c.before), entriesOf(c.after));
    EXPECT_EQ(scriptOf(edits, c.before, c.after), c.script);
  }
}

// Entries differ by their words as well as by their texts.
TEST(EntryDiffTest, EntriesDifferByTheirWords) {
  const std::vector<StoredEntry> before = {{{565, 0}, "a"}, {{565, 1}, "a"}};
  const std::vector<StoredEntry> after = {{{565, 0}, "a"}, {{566, 1}, "a"}};
  // The first entries are equal and drop out; the second differ only in prefix, which gives one
  // removal and one addition.
  EXPECT_EQ(diffEntries(before, after).size(), 2u);
}

// Past the edits traced, the part that differs goes whole, still in order.
TEST(EntryDiffTest, AWholeChangeBeyondTheTraceIsGivenWhole) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < kMostTracedEdits; ++i) texts.push_back(std::to_string(i));
  // The entries hold views into texts, so texts is filled completely before the first view is
  // taken.
  std::vector<StoredEntry> before;
  std::vector<StoredEntry> after;
  for (const std::string& text : texts) {
    before.push_back({{1, 0}, text});
    after.push_back({{2, 0}, text});
  }
  const std::vector<EntryEdit> edits = diffEntries(before, after);
  // No entry of prefix 1 equals one of prefix 2, so 2000 removals and 2000 additions are needed,
  // twice the limit.
  ASSERT_EQ(edits.size(), 2 * kMostTracedEdits);
  EXPECT_FALSE(edits.front().added);
  EXPECT_EQ(edits.front().index, 0u);
  EXPECT_TRUE(edits.back().added);
  EXPECT_EQ(edits.back().index, kMostTracedEdits - 1);
}

}  // namespace
}  // namespace telvorin
