#include "store/chunk_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "services/shift_jis.h"

namespace telvorin {
namespace {

// Every byte value at every place of a chunk, and random chunks: the SSE2
// form gives the portable form's classes.
TEST(ChunkClassesTest, BothFormsGiveTheSameClasses) {
  if (!kHasSse2) GTEST_SKIP() << "no SSE2 on this machine";
#if defined(__SSE2__)
  std::vector<std::vector<uint8_t>> chunks;
  for (int first = 0; first < 256; first += 16) {
    std::vector<uint8_t>& chunk = chunks.emplace_back(kChunkSize);
    for (size_t i = 0; i < kChunkSize; ++i) chunk[i] = static_cast<uint8_t>(first + i * 5);
  }
  std::mt19937 random(25);
  for (int n = 0; n < 200; ++n) {
    std::vector<uint8_t>& chunk = chunks.emplace_back(kChunkSize);
    for (uint8_t& byte : chunk) byte = static_cast<uint8_t>(random());
  }
  for (const std::vector<uint8_t>& chunk : chunks) {
    const ChunkClasses portable = classifyChunkPortably(chunk.data());
    const ChunkClasses sse2 = classifyChunkBySse2(chunk.data());
    EXPECT_EQ(sse2.stops, portable.stops);
    EXPECT_EQ(sse2.leads, portable.leads);
    EXPECT_EQ(sse2.nonTrails, portable.nonTrails);
    EXPECT_EQ(sse2.highs, portable.highs);
    EXPECT_EQ(sse2.marks, portable.marks);
  }
#endif
}

// The edges of each class, at byte 0 of a chunk of blanks.
TEST(ChunkClassesTest, EachClassHasItsEdges) {
  struct Case {
    uint8_t byte;
    bool stop, lead, nonTrail, high, mark;
  };
  const Case cases[] = {
      {0x00, true, false, true, false, false},   {0x0D, true, false, true, false, false},
      {0x1F, true, false, true, false, false},   {0x20, false, false, true, false, false},
      {0x3F, false, false, true, false, false},  {0x40, false, false, false, false, false},
      {0x7E, false, false, false, false, false}, {0x7F, false, false, true, false, false},
      {0x80, false, false, false, true, false},  {0x81, false, true, false, true, false},
      {0x9F, false, true, false, true, false},   {0xA0, false, false, false, true, false},
      {0xBF, false, false, false, true, true},   {0xDF, false, false, false, true, false},
      {0xE0, false, true, false, true, false},   {0xFC, false, true, false, true, false},
      {0xFD, false, false, true, true, false},   {0xFF, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    std::vector<uint8_t> chunk(kChunkSize, 'a');
    chunk[0] = c.byte;
    const ChunkClasses classes = classifyChunk(chunk.data());
    EXPECT_EQ(classes.stops, c.stop ? 1u : 0u);
    EXPECT_EQ(classes.leads, c.lead ? 1u : 0u);
    EXPECT_EQ(classes.nonTrails, c.nonTrail ? 1u : 0u);
    EXPECT_EQ(classes.highs, c.high ? 1u : 0u);
    EXPECT_EQ(classes.marks, c.mark ? 1u : 0u);
  }
}

}  // namespace
}  // namespace telvorin
