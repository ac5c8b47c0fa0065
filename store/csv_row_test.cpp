#include "store/csv_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvorin {
namespace {

TEST(CsvRowTest, SplitsQuotedAndPlainFields) {
  const struct {
    std::string_view row;
    bool whole;
    std::vector<std::string_view> fields;
  } cases[] = {
      {"01101,\"060  \",\"0600000\",0", true, {"01101", "060  ", "0600000", "0"}},
      {"", true, {""}},
      {"a,,\"\"", true, {"a", "", ""}},
      {"a,", true, {"a", ""}},
      {"a,\"b", false, {"a", "\"b"}},
      {"a,b\"c\",d", false, {"a", "b\"c\""}},
      {"\"a\"b\",c", false, {"\"a\"b\""}},
      {"\"", false, {"\""}},
  };
  std::vector<std::string_view> fields;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row));
    EXPECT_EQ(splitCsvRow(c.row, fields), c.whole);
    EXPECT_EQ(fields, c.fields);
  }
}

}  // namespace
}  // namespace telvorin
