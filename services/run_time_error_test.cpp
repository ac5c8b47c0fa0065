/*
 * Checks that a place is formatted as two hex groups, the second being the line, and that a raise
 * throws the number and place it was given.
 */
#include "services/run_time_error.h"

#include <gtest/gtest.h>

#include <regex>

namespace telvorin {
namespace {

TEST(RunTimeErrorTest, LocationIsTwoGroupsOfFourHexDigitsEndingInTheLine) {
  const Where here = Where::current();
  const std::string location = formatLocation(here);
  EXPECT_TRUE(std::regex_match(location, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << location;
  char line[5];
  std::snprintf(line, sizeof line, "%04X", here.line());
  // Offset 5 skips the file's four digits and the colon.
  EXPECT_EQ(location.substr(5), line);
}

TEST(RunTimeErrorTest, RaiseCarriesNumberAndPlace) {
  try {
    raiseError(58, Where::current());
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 58);
    EXPECT_NE(std::string(error.where.file_name()).find("run_time_error_test"), std::string::npos);
  }
}

}  // namespace
}  // namespace telvorin
