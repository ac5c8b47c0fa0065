#include "store/postal_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/files.h"
#include "tests/file_test_support.h"
#include "tests/test_support.h"

namespace telvorin {
namespace {

class PostalImportTest : public ScratchDirectoryTest {};

// More entries than the order's first room holds and more text than a
// piece: written by code, those of one code in the order they came.
TEST_F(PostalImportTest, EntriesPastTheFirstRoomComeOutByCode) {
  constexpr int32_t kEntries = 300000;
  struct Entry {
    int32_t code;
    std::string text;
  };
  std::vector<Entry> entries;
  ImportedEntries imported;
  for (int32_t i = 0; i < kEntries; ++i) {
    // Codes from 9999999 down, each three times, a text of 1 to 20 bytes.
    const int32_t code = 9999999 - i / 3 * 7;
    const std::string text = std::to_string(i) + std::string(static_cast<size_t>(i % 13), 'x');
    entries.push_back({code, text});
    addImportedEntry(imported, code, text);
  }
  writeImportedEntries(imported);
  commitPendingFiles();
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.code < b.code; });
  std::string expected;
  for (const Entry& entry : entries) {
    char field[kCodeOfEntrySize];
    putCodeOfEntry(entry.code, field);
    expected.append(field, sizeof field).append(entry.text).append("\r\n");
  }
  EXPECT_EQ(imported.count, static_cast<size_t>(kEntries));
  EXPECT_TRUE(readFileBytes(kFullTextFileName) == expected);
}

}  // namespace
}  // namespace telvorin
