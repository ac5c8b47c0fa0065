/*
 * Checks the block file and its index, and gathers findings in a list instead of stopping at the
 * first. Blocks are read in runs, and each is walked into marks, split where the stored prefixes
 * end, then checked for order and for what follows that end. The last prefix and the first
 * prefixes are carried from block to block, so blocks must be checked in ascending order from 1.
 * The first prefixes collected this way are what the index lines can be compared with.
 */
#include "store/store_check.h"

#include <algorithm>

#include "services/files.h"
#include "services/shift_jis.h"
#include "store/block_format.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

constexpr uint8_t kPadding = 0x20;

bool isStoredPrefix(int prefix) {
  return prefix >= kLowestPrefix && prefix <= kHighestPrefix;
}

// Bytes counted from 1, as a user reading the block with a hex viewer would.
std::string blockPlace(int32_t n, size_t offset) {
  return "block " + std::to_string(n) + " byte " + std::to_string(offset + 1);
}

void note(std::vector<Finding>& findings, FindingKind kind, std::string text) {
  findings.push_back({kind, std::move(text)});
}

// The entries end at the first mark whose prefix no export reaches: the
// terminator, whose prefix word is the padding's blanks. After it come
// blanks only.
void checkEnd(BlockCheck& check, int32_t n, std::span<const uint8_t> block, const BlockWalk& walk,
              size_t end) {
  // The place after the last entry in marks holds where that entry ends. Here end is at least 1,
  // since checkBlock returns early for a block without a valid first entry, so marks[end - 1]
  // exists.
  if (end == walk.entryCount) {
    if (walk.marks[end] == kBlockSize)
      note(check.findings, FindingKind::block,
           blockPlace(n, walk.marks[end - 1]) +
               ": no terminator: the text of the last entry runs to the block end");
    return;
  }
  size_t past = 0;
  for (size_t i = end + 1; i < walk.entryCount; ++i) {
    past += isStoredPrefix(prefixWordAt(block.data() + walk.marks[i])) ? 1 : 0;
  }
  const size_t terminator = walk.marks[end];
  // Entries found here would also count as stray bytes below, so the return keeps it to one
  // finding for the block.
  if (past > 0) {
    note(check.findings, FindingKind::block,
         blockPlace(n, terminator) + ": " + std::to_string(past) +
             " entries past the end of the entries, which the export and the update read");
    return;
  }
  const auto blank = [](uint8_t byte) { return byte == kPadding; };
  // Only the terminator's first byte is skipped; its prefix word must be blank like the rest. With
  // the terminator at offset 100, bytes from offset 101 on are tested, and a stray one at 105 is
  // reported as byte 106.
  const auto after = block.subspan(std::min<size_t>(terminator + 1, kBlockSize));
  const auto stray = std::find_if_not(after.begin(), after.end(), blank);
  if (stray != after.end())
    note(check.findings, FindingKind::block,
         blockPlace(n, static_cast<size_t>(stray - block.begin())) +
             ": bytes after the padding: the blanks after the terminator are not all blanks");
}

void checkOrder(BlockCheck& check, int32_t n, std::span<const uint8_t> block, const BlockWalk& walk,
                size_t end) {
  for (size_t i = 0; i < end; ++i) {
    const int prefix = prefixWordAt(block.data() + walk.marks[i]);
    // Equal prefixes pass, as one prefix can have many entries and go on into the next block.
    if (prefix < check.lastPrefix) {
      const std::string where = i == 0 ? "block " + std::to_string(n) + " begins with prefix "
                                       : blockPlace(n, walk.marks[i]) + ": prefix ";
      note(check.findings, FindingKind::order,
           where + std::to_string(prefix) + " after prefix " + std::to_string(check.lastPrefix) +
               ": a lookup through the index misses entries, and an update refuses the text");
    }
    // Taken over after a fall too, so each fall is reported once: 1, 3, 2, 2 gives one finding, 2
    // after 3.
    check.lastPrefix = prefix;
  }
}

}  // namespace

std::string_view findingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::block:
      return "block";
    case FindingKind::order:
      return "order";
    case FindingKind::index:
      return "index";
    case FindingKind::indexLine:
      return "index-line";
    case FindingKind::leftover:
      return "leftover";
    case FindingKind::textFiles:
      return "text-files";
  }
  return "finding";
}

void checkBlock(BlockCheck& check, int32_t n, std::span<const uint8_t> block) {
  // Added before any check can return, so that the position in the list stays equal to the block
  // number even for a block that fails.
  check.firstPrefixes.push_back(prefixWordAt(block.data()));
  BlockWalk walk;
  walkEntries(block, walk);
  // The entry count is tested first, as marks[0] means nothing without an entry. A block refused
  // here leaves lastPrefix alone, so the next one is compared with the last block that was walked.
  if (walk.entryCount == 0 || walk.marks[0] != 0 || !isStoredPrefix(prefixWordAt(block.data()))) {
    note(check.findings, FindingKind::block,
         "block " + std::to_string(n) +
             " does not begin with an entry: bytes 1 to 3 are no mark "
             "and prefix 1 to 999");
    return;
  }
  size_t end = 0;
  while (end < walk.entryCount && isStoredPrefix(prefixWordAt(block.data() + walk.marks[end])))
    ++end;
  checkOrder(check, n, block, walk, end);
  checkEnd(check, n, block, walk, end);
}

void checkBlockFile(const BlockStore& store, BlockCheck& check) {
  ByteBuffer buffer;
  for (int32_t first = 1; first <= store.blockCount; first += kBlocksPerRead) {
    // The last run may be shorter: 10 blocks in runs of 4 would be read as 1 to 4, 5 to 8 and 9 to
    // 10.
    const int32_t count = std::min<int32_t>(kBlocksPerRead, store.blockCount - first + 1);
    readRecordRun(kBlockFileNumber, first, count, buffer);
    for (int32_t n = 0; n < count; ++n) {
      checkBlock(check, first + n,
                 {buffer.bytes.get() + static_cast<size_t>(n) * kBlockSize, size_t{kBlockSize}});
    }
  }
}

bool blocksDecode(const BlockCheck& check) {
  return std::none_of(check.findings.begin(), check.findings.end(), [](const Finding& finding) {
    return finding.kind == FindingKind::block || finding.kind == FindingKind::order;
  });
}

void checkIndexLines(const std::vector<IndexLine>& lines, const std::vector<int16_t>& firstPrefixes,
                     std::vector<Finding>& findings) {
  // Place 0 stands for no block, so four first prefixes mean blocks 1 to 3.
  const int32_t blockCount = static_cast<int32_t>(firstPrefixes.size()) - 1;
  std::vector<bool> listed(firstPrefixes.size(), false);
  for (const IndexLine& line : lines) {
    const std::string head = "TELVORIN.CTR line " + std::to_string(line.lineNumber);
    if (!line.wellFormed) {
      std::string shown;
      appendBytesShown(shown, line.text);
      note(findings, FindingKind::indexLine,
           head + " \"" + shown + "\" is not a block number and a prefix: the start refuses it");
    } else if (line.block < 1 || line.block > blockCount) {
      note(findings, FindingKind::indexLine,
           head + " names block " + std::to_string(line.block) +
               ", which TELVORIN.DAT does not have: the start skips it");
    } else {
      // The block number is within range here, so it can index both lists. A line with the wrong
      // prefix still counts as listed, which spares the block a second finding for a missing line.
      listed[line.block] = true;
      if (line.firstPrefix != firstPrefixes[line.block])
        note(findings, FindingKind::index,
             head + " gives block " + std::to_string(line.block) + " the first prefix " +
                 std::to_string(line.firstPrefix) + "; the block begins with " +
                 std::to_string(firstPrefixes[line.block]));
    }
  }
  // Runs after all lines are seen, so their order does not matter.
  for (int32_t n = 1; n <= blockCount; ++n) {
    if (!listed[n])
      note(findings, FindingKind::index, "TELVORIN.CTR has no line for block " + std::to_string(n));
  }
}

}  // namespace telvorin
