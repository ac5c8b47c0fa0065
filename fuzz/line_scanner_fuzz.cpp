// The masks a user's text file is read by, on arbitrary bytes: the SSE2
// masks are the portable ones, chunk by chunk; the lines found by the
// masks are the lines read byte by byte; and where a line's facts say its
// checks need not look, its own checks (the UTF-8 tally, the cut-character
// test, the encoding marks) find nothing the facts missed.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "services/files.h"
#include "services/utf8_text.h"
#include "store/chunk_classes.h"
#include "store/encoding_marks.h"
#include "store/line_scanner.h"
#include "store/text_line.h"

namespace telvorin {
namespace {

constexpr char kFileName[] = "TELVORIN.TXT";

// The input in chunks, its last padded with NULs, from either carry.
void requireSameMasks(std::string_view bytes) {
#if defined(__SSE2__)
  std::vector<uint8_t> chunks((bytes.size() + kChunkSize - 1) / kChunkSize * kChunkSize);
  std::copy(bytes.begin(), bytes.end(), chunks.begin());
  const size_t count = chunks.size() / kChunkSize;
  LeadRunCarry portableCarry{.odd = bytes.size() % 2};
  LeadRunCarry sse2Carry = portableCarry;
  std::vector<ChunkMasks> portable(count);
  std::vector<ChunkMasks> sse2(count);
  classifyChunksPortably(chunks.data(), count, portableCarry, portable.data());
  classifyChunksBySse2(chunks.data(), count, sse2Carry, sse2.data());
  for (size_t chunk = 0; chunk < count; ++chunk) {
    require(sse2[chunk].stops == portable[chunk].stops &&
            sse2[chunk].checks == portable[chunk].checks &&
            sse2[chunk].highs == portable[chunk].highs);
  }
  require(sse2Carry.odd == portableCarry.odd);
#else
  (void)bytes;
#endif
}

std::vector<std::string> linesReadByBytes() {
  std::vector<std::string> lines;
  openEditedTextFile(kFileName, kTextFileNumber);
  while (!atEndOfFile(kTextFileNumber)) readLineInto(kTextFileNumber, lines.emplace_back());
  closeFiles({kTextFileNumber});
  return lines;
}

// What the facts of a scanned line promise.
void requireFactsHold(std::string_view line, const LineFacts& facts) {
  require(facts.highFrom <= line.size());
  for (size_t i = 0; i < facts.highFrom; ++i) require(static_cast<uint8_t>(line[i]) < 0x80);
  require(facts.highFrom == line.size() || static_cast<uint8_t>(line[facts.highFrom]) >= 0x80);
  EncodingTally byFacts{.linesSeen = 1, .firstUtf8Line = 0, .firstOtherLine = 0};
  EncodingTally byBytes = byFacts;
  tallyLine(byFacts, line, facts.highFrom);
  tallyLine(byBytes, line);
  require(byFacts.firstUtf8Line == byBytes.firstUtf8Line &&
          byFacts.firstOtherLine == byBytes.firstOtherLine);
  if (facts.needsCheck) return;
  const UserLine user = readUserLine(line);
  require(user.fault != LineFault::cutCharacter);
  if (user.fault == LineFault::none) {
    require(findShiftJisMark(user.text, 0, false) == findShiftJisMark(user.text));
  }
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  requireSameMasks(bytes);
  const ScratchVisit visit;
  std::ofstream(kFileName, std::ios::binary | std::ios::trunc) << bytes;
  const std::vector<std::string> expected = linesReadByBytes();
  openEditedTextFile(kFileName, kTextFileNumber);
  // Lines found one at a time or many: the lines found at once between are
  // held to those found with others.
  LineScanner scanner;
  scanner.linesAtOnce = size % 2 == 0 ? 1 : kLinesFoundAtOnce;
  Text spill;
  size_t read = 0;
  for (;; ++read) {
    std::string_view line;
    LineFacts facts;
    ScannedLine atOnce;
    const bool foundAtOnce = scanner.nextLine == scanner.lineCount &&
                             readyScanner(scanner, kTextFileNumber) &&
                             findShortLineAt(scanner, scanner.in.position, atOnce);
    if (const size_t taken = scanLine(scanner, kTextFileNumber, line, facts)) {
      require(!foundAtOnce || (atOnce.taken == taken && atOnce.length == line.size() &&
                               atOnce.facts.highFrom == facts.highFrom &&
                               atOnce.facts.needsCheck == facts.needsCheck));
      requireFactsHold(line, facts);
      takeScannedLine(scanner, taken);
    } else {
      require(!foundAtOnce);
      handBackPlace(scanner, kTextFileNumber);
      if (!readLineInPlace(kTextFileNumber, spill, line)) break;
    }
    require(read < expected.size() && line == expected[read]);
  }
  require(read == expected.size());
  closeFiles({kTextFileNumber});
  return 0;
}
