// Text export. Each entry becomes one text line:
//
//   columns 1-8   code field: "565-0871", or "007     " for suffix word 0
//   column 9      ","
//   column 10-    the entry text, byte for byte
//   then          CR LF
//
// Entries are found by the walk of their block (block_format.h).
#include "store/export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "services/conversions.h"
#include "services/files.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

// The walk of the block now in the buffer of file #1, made once for each
// block read into it and good until the next read.
struct BufferWalk {
  uint64_t generation = 0;
  BlockWalk walk;
};

const BlockWalk& walkBlockFile() {
  // Made at the first walk: a run that exports nothing never writes its
  // pages, as a table made at the start would.
  static BufferWalk bufferWalk;
  const uint64_t generation = recordGeneration(kBlockFileNumber);
  if (bufferWalk.generation != generation) {
    walkEntries(recordView(kBlockFileNumber), bufferWalk.walk);
    bufferWalk.generation = generation;
  }
  return bufferWalk.walk;
}

// Texts of up to this size are copied as one piece of fixed size.
constexpr size_t kShortText = 32;
// The longest output of one block, and so of a run: every entry at least a
// mark and two words, each line its text and 11 bytes, and room for the
// last fixed copy.
constexpr size_t kMostLineBytesOfBlock =
    kBlockSize + (kBlockSize / kEntryHeaderSize) * 6 + kShortText;

// Writes the line of the entry at entry, whose text ends at textEnd before
// the block end, at out; gives the place after it. A short text is copied
// as one piece of fixed size where the block holds that many bytes after
// its start (fixedCopyFits). Kept to values, so that nothing it writes
// makes the caller read its state again.
inline uint8_t* putLine(const uint8_t* entry, const uint8_t* textEnd, uint64_t codeField,
                        bool fixedCopyFits, uint8_t* out) {
  constexpr size_t kLineFrame = kCodeFieldWidth + 1;  // the code field and its comma
  putCodeField(entry, codeField, out);
  // The entry's words and text, and the text alone, kept to one difference.
  const size_t stored = textEnd - entry;
  if (fixedCopyFits && stored <= kEntryHeaderSize + kShortText) {
    std::memcpy(out + kLineFrame, entry + kEntryHeaderSize, kShortText);
  } else {
    std::memcpy(out + kLineFrame, entry + kEntryHeaderSize, stored - kEntryHeaderSize);
  }
  uint8_t* const lineEnd = out + kLineFrame - kEntryHeaderSize + stored;
  std::memcpy(lineEnd, "\r\n", 2);
  return lineEnd + 2;
}

// The lines of the run's entries, straight into the buffer at out; the
// run is taken apart first, since what is written may alias it. Only the
// last entries of a block lack the room for the fixed copy.
uint8_t* putRun(StoredRun run, uint64_t codeField, uint8_t* out) {
  constexpr size_t kLastFixedCopyMark = kBlockSize - kEntryHeaderSize - kShortText;
  const auto [block, marks, count] = run;
  const uint16_t* const end = marks + count;
  const uint16_t* fixedEnd = end;
  while (fixedEnd != marks && fixedEnd[-1] > kLastFixedCopyMark) --fixedEnd;
  const uint16_t* at = marks;
  const uint8_t* entry = block + *at;
  for (; at != fixedEnd; ++at) {
    const uint8_t* const next = block + at[1];
    out = putLine(entry, next, codeField, true, out);
    entry = next;
  }
  for (; at != end; ++at) out = putLine(block + at[0], block + at[1], codeField, false, out);
  return out;
}

void writeLines(const StoredRun& run, uint64_t codeField) {
  uint8_t* const start = outputRoom(kTextFileNumber, kMostLineBytesOfBlock);
  uint8_t* const end = putRun(run, codeField, start);
  commitOutput(kTextFileNumber, end - start);
}

// The last block whose first prefix is below k, where the entries of k begin
// if there are any; block 1 when no block begins below k.
int startBlockOf(const BlockStore& store, int16_t k) {
  return store.startBlocks.at(k);
}

void readBlock(Progress& progress, PrefixWalk& walk, int j) {
  readRecord(kBlockFileNumber, j);
  noteBlockSearched(progress, j);
  walk.block = j;
  walk.bytes = recordView(kBlockFileNumber).data();
  walk.blockWalk = &walkBlockFile();
  walk.run = 0;
}

bool isExportedPrefix(int k) {
  return k >= kLowestPrefix && k <= kHighestPrefix;
}

}  // namespace

void putOtherSuffix(uint64_t prefixBytes, uint16_t suffixWord, uint8_t* out) {
  constexpr uint64_t kBlankSuffix = std::bit_cast<uint64_t>(
      std::array<uint8_t, kCodeFieldWidth>{0, 0, 0, ' ', ' ', ' ', ' ', ' '});
  const uint64_t field = prefixBytes | kBlankSuffix;
  std::memcpy(out, &field, sizeof field);
  if (suffixWord == 0) return;
  out[3] = '-';
  writeSuffixDigits(out + 4, suffixWord);
}

bool nextStoredRun(const BlockStore& store, Progress& progress, PrefixWalk& walk, StoredRun& run) {
  if (walk.lostTerminator) raiseError(kErrorIllegalFunctionCall, Where::current());
  if (walk.ended) return false;
  if (walk.block == 0) readBlock(progress, walk, startBlockOf(store, walk.k));
  for (;;) {
    const BlockWalk& blockWalk = *walk.blockWalk;
    while (walk.run < blockWalk.runCount) {
      const PrefixRun& found = blockWalk.runs[walk.run++];
      if (found.prefix != walk.k) continue;
      // Where the runs ascend, no other run of k follows in this block.
      if (blockWalk.runsAscend) walk.run = blockWalk.runCount;
      const size_t wholeEnd = endOfWholeTexts(blockWalk, found);
      walk.lostTerminator = wholeEnd != found.end;
      const size_t count = wholeEnd - found.first;
      if (count == 0) raiseError(kErrorIllegalFunctionCall, Where::current());
      run = {walk.bytes, &blockWalk.marks[found.first], count};
      return true;
    }
    walk.ended = walk.block >= store.blockCount || store.index[walk.block + 1] > walk.k;
    if (walk.ended) return false;
    readBlock(progress, walk, walk.block + 1);
  }
}

void writeRunLines(const StoredRun& run, int16_t k) {
  writeLines(run, codeFieldWithoutSuffix(k));
}

void exportPrefix(const BlockStore& store, Progress& progress, int16_t k) {
  const uint64_t codeField = codeFieldWithoutSuffix(k);
  PrefixWalk walk{.k = k};
  StoredRun run;
  while (nextStoredRun(store, progress, walk, run)) writeLines(run, codeField);
}

void exportAll(const BlockStore& store, Progress& progress) {
  openFile(kFullTextFileName, FileMode::output, kTextFileNumber);
  for (int k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    notePrefix(progress, k);
    exportPrefix(store, progress, static_cast<int16_t>(k));
  }
}

namespace {

std::string_view takeListedItem(std::string_view& rest) {
  std::string_view item = rest;
  const size_t comma = rest.find(',');
  if (comma != std::string_view::npos) {
    item = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  } else {
    rest = {};
  }
  return item;
}

int16_t prefixOfItem(std::string_view item) {
  // Only the last three characters name the prefix: 5650 is 650, 565-0871 is 871.
  if (item.size() > kPrefixDigits) item.remove_prefix(item.size() - kPrefixDigits);
  const int16_t k = roundToInt16(textToNumber(item));
  return isExportedPrefix(k) ? k : 0;
}

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutLeadingBlanks(std::string_view item) {
  return item.substr(std::min(item.find_first_not_of(' '), item.size()));
}

// 565-0871 or 5650871.
bool isWholeCode(std::string_view item) {
  if (item.size() == kCodeFieldWidth - 1) return allDigits(item);  // without the "-"
  return item.size() == kCodeFieldWidth && item[kPrefixDigits] == '-' &&
         allDigits(item.substr(0, kPrefixDigits)) && allDigits(item.substr(kPrefixDigits + 1));
}

}  // namespace

int16_t takeListedPrefix(std::string_view& rest) {
  return prefixOfItem(takeListedItem(rest));
}

std::vector<CodeItem> codeItemsOf(std::string_view selection) {
  std::vector<CodeItem> items;
  for (std::string_view rest = selection; !rest.empty();) {
    const std::string_view item = withoutLeadingBlanks(takeListedItem(rest));
    if (isWholeCode(item)) items.push_back({std::string(item), prefixOfItem(item)});
  }
  return items;
}

void exportList(const BlockStore& store, Progress& progress, std::string_view selection) {
  std::string_view rest = selection;
  while (!rest.empty()) {
    const int16_t k = takeListedPrefix(rest);
    if (k == 0) continue;
    openFile(prefixFileName(k), FileMode::output, kTextFileNumber);
    exportPrefix(store, progress, k);
    closeFiles({kTextFileNumber});
  }
}

}  // namespace telvorin
