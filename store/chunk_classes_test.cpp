#include "store/chunk_classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "services/shift_jis.h"

namespace telvorin {
namespace {

using ClassifyChunks = void (*)(const uint8_t*, size_t, LeadRunCarry&, ChunkMasks*);

struct Classified {
  std::vector<ChunkMasks> masks;
  uint64_t carryOut = 0;
};

Classified classifyWith(ClassifyChunks classify, const std::vector<uint8_t>& bytes,
                        uint64_t carryIn) {
  Classified classified{.masks = std::vector<ChunkMasks>(bytes.size() / kChunkSize)};
  LeadRunCarry carry{.odd = carryIn};
  classify(bytes.data(), classified.masks.size(), carry, classified.masks.data());
  classified.carryOut = carry.odd;
  return classified;
}

// The forms to hold to the same answers: the portable one and the one the
// machine runs.
std::vector<ClassifyChunks> eachForm() {
  return {classifyChunksPortably, classifyChunks};
}

// Every byte value at every place of a chunk, random chunks, and texts of
// the bytes that matter, where runs of leads cross from chunk to chunk:
// the SSE2 form gives the portable form's masks and carry.
TEST(ChunkClassesTest, BothFormsGiveTheSameMasks) {
  if (!kHasSse2) GTEST_SKIP() << "no SSE2 on this machine";
#if defined(__SSE2__)
  std::vector<std::vector<uint8_t>> texts;
  std::vector<uint8_t>& everyByte = texts.emplace_back();
  for (int first = 0; first < 256; first += 16) {
    for (size_t i = 0; i < kChunkSize; ++i)
      everyByte.push_back(static_cast<uint8_t>(first + i * 5));
  }
  std::mt19937 random(25);
  std::vector<uint8_t>& randomBytes = texts.emplace_back(200 * kChunkSize);
  for (uint8_t& byte : randomBytes) byte = static_cast<uint8_t>(random());
  // Leads, trails, line ends and the rare bytes, a few chunks at a time,
  // some with none of the rare ones.
  const uint8_t kMatters[] = {'a',  ',',  0x0D, 0x0A, 0x81, 0x9F, 0xE0, 0xFC,
                              0x40, 0xA0, 0x80, 0xDF, 0x7F, 0xBF, 0x3F, 0xFF};
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t>& text = texts.emplace_back(4 * kChunkSize);
    const size_t kinds = n % 3 == 0 ? 12 : std::size(kMatters);
    for (uint8_t& byte : text) byte = kMatters[random() % kinds];
  }
  for (const std::vector<uint8_t>& text : texts) {
    for (const uint64_t carryIn : {0, 1}) {
      const Classified portable = classifyWith(classifyChunksPortably, text, carryIn);
      const Classified sse2 = classifyWith(classifyChunksBySse2, text, carryIn);
      for (size_t chunk = 0; chunk < portable.masks.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(sse2.masks[chunk].stops, portable.masks[chunk].stops);
        EXPECT_EQ(sse2.masks[chunk].checks, portable.masks[chunk].checks);
        EXPECT_EQ(sse2.masks[chunk].highs, portable.masks[chunk].highs);
      }
      EXPECT_EQ(sse2.carryOut, portable.carryOut);
    }
  }
#endif
}

// The edges of each mask, at byte 1 of a chunk of blanks: a stop, a high,
// checked alone (vim's mark), checked after a lead (no trail), and a lead
// (which makes the CR after it a cut character's).
TEST(ChunkClassesTest, EachByteHasItsMasks) {
  struct Case {
    uint8_t byte;
    bool stop, high, checkedAlone, checkedAfterLead, lead;
  };
  const Case cases[] = {
      {0x00, true, false, false, true, false},   {0x0D, true, false, false, true, false},
      {0x1F, true, false, false, true, false},   {0x20, false, false, false, true, false},
      {0x3F, false, false, false, true, false},  {0x40, false, false, false, false, false},
      {0x7E, false, false, false, false, false}, {0x7F, false, false, false, true, false},
      {0x80, false, true, false, false, false},  {0x81, false, true, false, false, true},
      {0x9F, false, true, false, false, true},   {0xA0, false, true, false, false, false},
      {0xBF, false, true, true, false, false},   {0xDF, false, true, false, false, false},
      {0xE0, false, true, false, false, true},   {0xFC, false, true, false, false, true},
      {0xFD, false, true, false, true, false},   {0xFF, false, true, false, true, false},
  };
  for (const ClassifyChunks classify : eachForm()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(static_cast<int>(c.byte));
      std::vector<uint8_t> chunk(kChunkSize, ' ');
      chunk[1] = c.byte;
      chunk[2] = 0x0D;
      const ChunkMasks alone = classifyWith(classify, chunk, 0).masks[0];
      EXPECT_EQ(alone.stops, (c.stop ? 0b10u : 0u) | 0b100u);
      EXPECT_EQ(alone.highs, c.high ? 0b10u : 0u);
      EXPECT_EQ(alone.checks, (c.checkedAlone ? 0b10u : 0u) | (c.lead ? 0b100u : 0u));
      chunk[0] = 0x81;
      const ChunkMasks afterLead = classifyWith(classify, chunk, 0).masks[0];
      EXPECT_EQ(afterLead.checks, c.checkedAfterLead ? 0b10u : 0u);
    }
  }
}

// A chunk that ends with a run of lead-range bytes: its last byte, when a
// lead, has its trail in the next chunk, where a CR is checked and a 0xBF
// is a trail and not vim's mark. A lead carried into the chunk makes the
// run one longer.
TEST(ChunkClassesTest, ALeadAtTheEndOfAChunkPairsWithTheNext) {
  struct Case {
    size_t run;         // lead-range bytes at the end of the first chunk
    uint64_t carryIn;   // into the first chunk
    uint8_t next;       // the next chunk's first byte
    uint64_t carryOut;  // of the first chunk
    uint64_t checks;    // of the next chunk
  };
  const Case cases[] = {
      {1, 0, 0x0D, 1, 1},  {1, 0, 0xBF, 1, 0},  {1, 1, 0x0D, 1, 1},  {64, 0, 0x0D, 0, 0},
      {64, 0, 0xBF, 0, 1}, {64, 1, 0x0D, 1, 1}, {64, 1, 0x40, 1, 0},
  };
  for (const ClassifyChunks classify : eachForm()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.run << " " << c.carryIn << " " << int{c.next});
      std::vector<uint8_t> bytes(2 * kChunkSize, ' ');
      std::fill_n(bytes.begin() + kChunkSize - c.run, c.run, 0x81);
      bytes[kChunkSize] = c.next;
      const Classified classified = classifyWith(classify, bytes, c.carryIn);
      const std::vector<uint8_t> first(bytes.begin(), bytes.begin() + kChunkSize);
      EXPECT_EQ(classifyWith(classify, first, c.carryIn).carryOut, c.carryOut);
      EXPECT_EQ(classified.masks[1].checks, c.checks);
    }
  }
}

}  // namespace
}  // namespace telvorin
