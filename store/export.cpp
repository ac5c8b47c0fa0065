// Text export. Each entry becomes one text line:
//
//   columns 1-8   code field: "565-0871", or "007     " for suffix word 0
//   column 9      ","
//   column 10-    the entry text, byte for byte
//   then          CR LF (added by writeLine)
//
// Entries are found by walking the block from its first entry mark, never by
// a byte search for 0x00 and the prefix word: a prefix or suffix word may
// itself hold 0x00 (prefix 256 is 00 01, suffix 0254 is 01 FF) and so look
// like the start of an entry of another prefix.
#include "store/export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <span>
#include <vector>

#include "console/code_field.h"
#include "services/conversions.h"
#include "services/files.h"

namespace telvorin {

namespace {

constexpr int kPrefixDigits = 3;
constexpr int kCodeFieldWidth = 8;
constexpr int kStoredWordsSize = 4;  // prefix word and suffix word
constexpr int kIllegalFunctionCall = 5;
constexpr uint8_t kEntryMark = 0x00;
constexpr uint16_t kPrefixCounterPosition = screenPosition(15, 1);
constexpr uint16_t kBlockNumberPosition = screenPosition(15, 6);
constexpr int kProgressAttribute = 3;

// Code field and comma.
using LineBuffer = std::array<uint8_t, kCodeFieldWidth + 1>;

// The offset of the first 0x00 at or after from, or the block size when none.
size_t nextMark(std::span<const uint8_t> block, size_t from) {
  if (from >= block.size()) return block.size();
  const void* found = std::memchr(block.data() + from, kEntryMark, block.size() - from);
  return found == nullptr ? block.size() : static_cast<const uint8_t*>(found) - block.data();
}

int16_t prefixAt(std::span<const uint8_t> block, size_t mark) {
  return static_cast<int16_t>(block[mark + 1] | block[mark + 2] << 8);
}

struct EntryPlace {
  uint16_t mark;
  uint16_t textEnd;
  int16_t prefix;
};

// The entries of the block in the buffer of file #1, walked once for each
// read of it: the full export visits a block once for every prefix that it
// holds. The walk is kept until the buffer's generation changes.
struct BlockWalk {
  uint64_t generation = 0;
  std::vector<EntryPlace> entries;
};

// Every 0x00 that ends a text (or the first one of the block) begins the next
// entry. The terminator reads as one whose prefix word is blanks, or is cut off
// by the block end, so it never matches a prefix 1 to 999.
BlockWalk blockWalk;

const std::vector<EntryPlace>& entriesOf(std::span<const uint8_t> block) {
  BlockWalk& walk = blockWalk;
  const uint64_t generation = recordGeneration(kBlockFileNumber);
  if (walk.generation == generation) return walk.entries;
  walk.generation = generation;
  walk.entries.clear();
  for (size_t mark = nextMark(block, 0); mark + 2 < block.size();) {
    const size_t textEnd = nextMark(block, mark + kEntryHeaderSize);
    walk.entries.push_back(
        {static_cast<uint16_t>(mark), static_cast<uint16_t>(textEnd), prefixAt(block, mark)});
    mark = textEnd;
  }
  return walk.entries;
}

StoredEntry storedEntryAt(std::span<const uint8_t> block, const EntryPlace& place) {
  // A text that runs to the block end: the block has lost its terminator.
  if (place.textEnd == block.size()) raiseError(kIllegalFunctionCall, Where::current());
  const size_t textStart = place.mark + kEntryHeaderSize;
  const auto suffixWord = static_cast<uint16_t>(block[place.mark + 3] | block[place.mark + 4] << 8);
  return {place.prefix, suffixWord,
          std::string_view(reinterpret_cast<const char*>(block.data()) + textStart,
                           place.textEnd - textStart)};
}

// The entries of the block in the buffer of file #1, found by one walk of
// the block shared by every prefix exported from it: the walk goes on from
// where the last export of a prefix left it, and keeps the marks it met and
// the runs of consecutive entries of one prefix, so that the export of a
// later prefix takes its runs from the list. A text ends at the next mark.
// Kept until the buffer's generation changes.
struct PrefixRun {
  uint16_t first;  // the place of its first mark in the marks
  int16_t prefix;
};

// Each walked entry's mark, then where the last text ends (the next mark the
// walk takes): a block holds at most one mark per byte. A run ends where the
// next begins, the last one at the last mark.
struct BlockRuns {
  uint64_t generation = 0;
  std::array<uint16_t, kBlockSize + 1> marks;
  size_t markCount = 0;
  std::vector<PrefixRun> runs;
};

BlockRuns blockRuns;

// Texts of up to this size are copied as one piece of fixed size.
constexpr size_t kShortText = 32;
// The longest output of one block: every entry at least a mark and two
// words, each line its text and 11 bytes, and room for the last fixed copy.
constexpr size_t kMostLineBytesOfBlock =
    kBlockSize + (kBlockSize / kEntryHeaderSize) * 6 + kShortText;

// The lines of prefix k go straight into the buffer of file #2.
struct LineOutput {
  uint8_t* start;
  uint8_t* out;
  uint64_t codeField;  // "565     " as one word, for a line without suffix
};

// The lines before go out with the error.
[[noreturn]] void raiseLostTerminator(const LineOutput& line, uint8_t* out) {
  commitOutput(kTextFileNumber, out - line.start);
  raiseError(kIllegalFunctionCall, Where::current());
}

// Writes the line of the entry at mark whose text ends at textEnd, before
// the block end, at out; gives the place after it. Kept to values, so that
// nothing it writes makes the caller read its state again.
uint8_t* putLine(std::span<const uint8_t> block, size_t mark, size_t textEnd, uint64_t codeField,
                 uint8_t* out) {
  std::memcpy(out, &codeField, sizeof codeField);
  out[kCodeFieldWidth] = ',';
  const auto suffixWord = static_cast<uint16_t>(block[mark + 3] | block[mark + 4] << 8);
  if (suffixWord != 0) {
    out[3] = '-';
    writeSuffixDigits(out + 4, suffixWord);
  }
  out += kCodeFieldWidth + 1;
  const uint8_t* text = block.data() + mark + kEntryHeaderSize;
  const size_t length = textEnd - mark - kEntryHeaderSize;
  if (length <= kShortText && mark + kEntryHeaderSize + kShortText <= block.size()) {
    std::memcpy(out, text, kShortText);
  } else {
    std::memcpy(out, text, length);
  }
  out += length;
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

// A text that runs to the block end: the block has lost its terminator.
void writeRunOf(std::span<const uint8_t> block, size_t run, LineOutput& line) {
  const BlockRuns& walk = blockRuns;
  const size_t end = run + 1 < walk.runs.size() ? walk.runs[run + 1].first : walk.markCount - 1;
  const uint64_t codeField = line.codeField;
  uint8_t* out = line.out;
  for (size_t at = walk.runs[run].first; at < end; ++at) {
    const size_t textEnd = walk.marks[at + 1];
    if (textEnd == block.size()) raiseLostTerminator(line, out);
    out = putLine(block, walk.marks[at], textEnd, codeField, out);
  }
  line.out = out;
}

// Walks the rest of the block, writing the lines of k as it meets them. An
// entry needs its prefix word whole; its suffix word may be cut off, and
// then its text runs to the block end.
void walkOn(std::span<const uint8_t> block, int16_t k, LineOutput& line) {
  BlockRuns& walk = blockRuns;
  constexpr int kNoRun = INT16_MIN - 1;
  int runPrefix = walk.runs.empty() ? kNoRun : walk.runs.back().prefix;
  const uint64_t codeField = line.codeField;
  uint8_t* out = line.out;
  size_t count = walk.markCount;
  for (size_t mark = walk.marks[count - 1]; mark + 2 < block.size();) {
    const int16_t prefix = prefixAt(block, mark);
    const size_t next = nextMark(block, mark + kEntryHeaderSize);
    if (prefix == k) {
      if (next == block.size()) {
        walk.markCount = count;
        raiseLostTerminator(line, out);
      }
      out = putLine(block, mark, next, codeField, out);
    }
    if (prefix != runPrefix) {
      walk.runs.push_back({static_cast<uint16_t>(count - 1), prefix});
      runPrefix = prefix;
    }
    walk.marks[count++] = static_cast<uint16_t>(next);
    mark = next;
  }
  walk.markCount = count;
  line.out = out;
}

// The walk of the block in the buffer of file #1, begun anew when it holds
// another block.
BlockRuns& walkOfBlock(std::span<const uint8_t> block) {
  BlockRuns& walk = blockRuns;
  const uint64_t generation = recordGeneration(kBlockFileNumber);
  if (walk.generation != generation) {
    walk.generation = generation;
    walk.marks[0] = static_cast<uint16_t>(nextMark(block, 0));
    walk.markCount = 1;
    walk.runs.clear();
  }
  return walk;
}

bool isWalkedWhole(std::span<const uint8_t> block, const BlockRuns& walk) {
  return size_t{walk.marks[walk.markCount - 1]} + 2 >= block.size();
}

// Whether the block may hold lines of k: a block walked whole holds those
// of its runs.
bool mayHoldLinesOf(std::span<const uint8_t> block, const BlockRuns& walk, int16_t k) {
  if (!isWalkedWhole(block, walk)) return true;
  return std::any_of(walk.runs.begin(), walk.runs.end(),
                     [k](const PrefixRun& run) { return run.prefix == k; });
}

void writeEntriesOf(std::span<const uint8_t> block, int16_t k, LineOutput& line) {
  const BlockRuns& walk = blockRuns;
  const size_t walkedRuns = walk.runs.size();
  for (size_t run = 0; run < walkedRuns; ++run) {
    if (walk.runs[run].prefix == k) writeRunOf(block, run, line);
  }
  walkOn(block, k, line);
}

// The code field of an entry of k without suffix, "565     ".
uint64_t codeFieldWithoutSuffix(int16_t k) {
  std::array<uint8_t, kCodeFieldWidth> field;
  field.fill(' ');
  field[0] = static_cast<uint8_t>(k & 0xFF);
  field[1] = static_cast<uint8_t>(k >> 8 & 0xFF);
  field[2] = 0;
  field[3] = 0;
  formatCodeField(field);
  uint64_t word;
  std::memcpy(&word, field.data(), sizeof word);
  return word;
}

void writeBlockLines(std::span<const uint8_t> block, int16_t k) {
  if (!mayHoldLinesOf(block, walkOfBlock(block), k)) return;
  uint8_t* const start = outputRoom(kTextFileNumber, kMostLineBytesOfBlock);
  LineOutput line{start, start, codeFieldWithoutSuffix(k)};
  writeEntriesOf(block, k, line);
  commitOutput(kTextFileNumber, line.out - start);
}

// The last block whose first prefix is below k, where the entries of k begin
// if there are any; block 1 when no block begins below k.
int startBlockOf(const BlockStore& store, int16_t k) {
  return store.startBlocks.at(k);
}

void readBlock(Screen& screen, int j) {
  readRecord(kBlockFileNumber, j);
  printAt(screen, kBlockNumberPosition, attributeWord(kProgressAttribute), intToText(j));
}

bool isExportedPrefix(int k) {
  return k >= kLowestPrefix && k <= kHighestPrefix;
}

}  // namespace

std::string prefixFileName(int16_t prefix) {
  const Text digits = midPart(intToText(prefix), 2, kMaxTextLength);
  return joinText("TELVORIN.", rightPart(joinText("00", digits), kPrefixDigits));
}

bool nextStoredEntry(const BlockStore& store, Screen& screen, PrefixWalk& walk,
                     StoredEntry& entry) {
  if (walk.ended) return false;
  if (walk.block == 0) {
    walk.block = startBlockOf(store, walk.k);
    readBlock(screen, walk.block);
  }
  const std::span<const uint8_t> block = recordView(kBlockFileNumber);
  for (;;) {
    // The block's entries are walked once for each block the walk reads.
    const std::vector<EntryPlace>& places = walk.next == 0 ? entriesOf(block) : blockWalk.entries;
    while (walk.next < places.size()) {
      const EntryPlace& place = places[walk.next++];
      if (place.prefix != walk.k) continue;
      entry = storedEntryAt(block, place);
      return true;
    }
    walk.ended = walk.block >= store.blockCount || store.index[walk.block + 1] > walk.k;
    if (walk.ended) return false;
    ++walk.block;
    walk.next = 0;
    readBlock(screen, walk.block);
  }
}

void exportPrefix(const BlockStore& store, Screen& screen, int16_t k) {
  const std::span<const uint8_t> block = recordView(kBlockFileNumber);
  int j = startBlockOf(store, k);
  readBlock(screen, j);
  for (;;) {
    writeBlockLines(block, k);
    if (j >= store.blockCount) return;
    ++j;
    if (store.index[j] > k) return;
    readBlock(screen, j);
  }
}

void writeTextLine(const StoredEntry& entry) {
  LineBuffer line;
  line[0] = static_cast<uint8_t>(entry.prefix & 0xFF);
  line[1] = static_cast<uint8_t>(entry.prefix >> 8 & 0xFF);
  line[2] = static_cast<uint8_t>(entry.suffixWord & 0xFF);
  line[3] = static_cast<uint8_t>(entry.suffixWord >> 8);
  std::fill_n(line.begin() + kStoredWordsSize, kCodeFieldWidth - kStoredWordsSize, ' ');
  formatCodeField(std::span<uint8_t, kCodeFieldWidth>(line.data(), kCodeFieldWidth));
  line[kCodeFieldWidth] = ',';
  writeLine(kTextFileNumber,
            std::string_view(reinterpret_cast<const char*>(line.data()), line.size()), entry.text);
}

void exportAll(const BlockStore& store, Screen& screen) {
  openFile(kFullTextFileName, FileMode::output, kTextFileNumber);
  for (int k = kLowestPrefix; k <= kHighestPrefix; ++k) {
    printAt(screen, kPrefixCounterPosition, attributeWord(kProgressAttribute), intToText(k));
    exportPrefix(store, screen, static_cast<int16_t>(k));
  }
}

void exportList(const BlockStore& store, Screen& screen, std::string_view selection) {
  std::string_view rest = selection;
  while (!rest.empty()) {
    std::string_view item = rest;
    const size_t comma = rest.find(',');
    if (comma != std::string_view::npos) {
      item = rest.substr(0, comma);
      rest.remove_prefix(comma + 1);
    } else {
      rest = {};
    }
    // Only the last three characters name the prefix: 5650 is 650, 565-0871 is 871.
    if (item.size() > kPrefixDigits) item.remove_prefix(item.size() - kPrefixDigits);
    const int16_t k = roundToInt16(textToNumber(item));
    if (!isExportedPrefix(k)) continue;
    openFile(prefixFileName(k), FileMode::output, kTextFileNumber);
    exportPrefix(store, screen, k);
    closeFiles({kTextFileNumber});
  }
}

}  // namespace telvorin
