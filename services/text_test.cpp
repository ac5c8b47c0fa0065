#include "services/text.h"

#include <gtest/gtest.h>

#include <string>

namespace telvorin {
namespace {

// Every size up to past the longest fixed copies, each into a place with
// guard bytes on both sides that must stay as they are.
TEST(CopyBytes, CopiesExactlyTheBytesAskedFor) {
  std::string source;
  for (int i = 0; i < 80; ++i) source += static_cast<char>('A' + i % 50);
  for (size_t size = 0; size <= 70; ++size) {
    SCOPED_TRACE(size);
    std::string target(size + 2, '#');
    copyBytes(target.data() + 1, source.data() + 3, size);
    EXPECT_EQ(target, "#" + source.substr(3, size) + "#");
  }
}

}  // namespace
}  // namespace telvorin
