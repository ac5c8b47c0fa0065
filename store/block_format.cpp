#include "store/block_format.h"

#include <climits>
#include <cstring>

#include "services/text.h"

namespace telvorin {

namespace {

constexpr int kNoPrefix = INT16_MIN - 1;

// The first mark at or after from, or end when there is none.
const uint8_t* findMark(const uint8_t* from, const uint8_t* end) {
  const void* found = std::memchr(from, kEntryMark, end - from);
  return found == nullptr ? end : static_cast<const uint8_t*>(found);
}

}  // namespace

void encodeEntry(char* out, EntryWords words, std::string_view text) {
  auto* const entry = reinterpret_cast<uint8_t*>(out);
  entry[0] = kEntryMark;
  writeWord(entry + kPrefixWordOffset, static_cast<uint16_t>(words.prefix));
  writeWord(entry + kSuffixWordOffset, words.suffixWord);
  copyBytes(out + kEntryHeaderSize, text.data(), text.size());
}

void walkEntries(std::span<const uint8_t> block, BlockWalk& walk) {
  const uint8_t* const start = block.data();
  const uint8_t* const end = start + block.size();
  uint16_t* const marks = walk.marks.data();
  PrefixRun* const runs = walk.runs.data();
  size_t count = 0;
  size_t runCount = 0;
  int runPrefix = kNoPrefix;
  bool ascend = true;
  const auto note = [&](const uint8_t* mark) {
    const int16_t prefix = prefixWordAt(mark);
    if (prefix != runPrefix) {
      ascend = ascend && prefix > runPrefix;
      if (runCount > 0) runs[runCount - 1].end = static_cast<uint16_t>(count);
      runs[runCount++] = {static_cast<uint16_t>(count), 0, prefix};
      runPrefix = prefix;
    }
    marks[count++] = static_cast<uint16_t>(mark - start);
  };
  const uint8_t* mark = findMark(start, end);
  for (; end - mark > kEntryHeaderSize; mark = findMark(mark + kEntryHeaderSize, end)) note(mark);
  // A mark whose words the block end cuts off: with its prefix word whole,
  // it begins an entry whose text runs to the block end.
  if (end - mark >= kSuffixWordOffset) {
    note(mark);
    mark = end;
  }
  if (runCount > 0) runs[runCount - 1].end = static_cast<uint16_t>(count);
  marks[count] = static_cast<uint16_t>(mark - start);
  walk.entryCount = count;
  walk.runCount = runCount;
  walk.runsAscend = ascend;
}

}  // namespace telvorin
