#include "store/encoding_marks.h"

#include <gtest/gtest.h>

namespace telvorin {
namespace {

TEST(EncodingMarksTest, Stub) {}

}  // namespace
}  // namespace telvorin
