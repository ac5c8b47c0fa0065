// The update's line packing on arbitrary text: the input is the full text
// file of an update over a small store. A completed update must have written
// blocks that keep the block invariants, and exactly the blocks and index
// that packing the lines by hand gives; a refused update or one that raises
// an error must leave the old store as it was. Only the errors of reading
// the fields (6, 13) and of an update without entries (5) may come out.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/name_table.h"
#include "console/progress.h"
#include "console/screen.h"
#include "driver/store_jobs.h"
#include "fuzz/fuzz_support.h"
#include "services/conversions.h"
#include "services/files.h"
#include "services/undo.h"
#include "services/utf8_text.h"
#include "store/block_store.h"
#include "store/encoding_marks.h"
#include "store/update.h"

namespace telvorin {
namespace {

constexpr size_t kMostEntryBytes = kBlockSize - 1;
constexpr int16_t kLowest = 1;
constexpr int16_t kHighest = 999;

std::string fileBytes(const char* name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void putFile(const char* name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The old store: one block of two entries of prefix 1.
std::string oldBlockFile() {
  std::string block(
      "\0\x01\x00\xff\xff"
      "a\0\x01\x00\x00\x00"
      "b\0",
      14);
  block.resize(kBlockSize, ' ');
  return block;
}

// The lines as the update reads a text file of the user's.
std::vector<Text> linesOf(const char* name) {
  std::vector<Text> lines;
  openEditedTextFile(name, kTextFileNumber);
  while (!atEndOfFile(kTextFileNumber)) readLineInto(kTextFileNumber, lines.emplace_back());
  closeFiles({kTextFileNumber});
  return lines;
}

int16_t wordAt(std::string_view bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                    << 8);
}

// What the update must produce from these lines: the new block file and
// index, or that it refuses, or the error it raises.
struct Packing {
  std::string blockFile;
  std::string indexFile;
  bool refused = false;
  int error = kNoError;
};

std::optional<std::string> entryOf(std::string_view line, int& error) {
  uint16_t suffixWord = 0;
  int16_t prefix = 0;
  error = errorNumberOf([&] {
    prefix = roundToInt16(textToNumber(line.substr(0, 3)));
    const std::string_view suffix = line.size() > 4 ? line.substr(4, 4) : std::string_view();
    if (suffix.find_first_not_of(' ') != std::string_view::npos) {
      suffixWord = static_cast<uint16_t>(~roundToInt32(textToNumber(suffix)));
    }
  });
  if (error != kNoError) return std::nullopt;
  const auto word = static_cast<uint16_t>(prefix);
  std::string entry = {'\0', static_cast<char>(word & 0xFF), static_cast<char>(word >> 8),
                       static_cast<char>(suffixWord & 0xFF), static_cast<char>(suffixWord >> 8)};
  if (line.size() > 9) entry += line.substr(9);
  return entry;
}

// Whether a line of the user's has the form of an entry: three digits, then
// the end or "-" and four digits or five blanks, then the end or a comma
// and a text whose Shift-JIS lead bytes each have a byte that may follow.
bool hasEntryForm(std::string_view line) {
  const auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
      if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    }
    return true;
  };
  if (!digits(0, 3)) return false;
  if (line.size() == 3) return true;
  if (line.size() < 8) return false;
  if (!(line[3] == '-' && digits(4, 4)) && line.substr(3, 5) != "     ") return false;
  if (line.size() == 8) return true;
  if (line[8] != ',') return false;
  for (size_t i = 9; i < line.size(); ++i) {
    const auto c = static_cast<uint8_t>(line[i]);
    if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) continue;
    if (++i == line.size()) return false;
    const auto trail = static_cast<uint8_t>(line[i]);
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
  }
  return true;
}

void closeBlock(Packing& packing, std::string& block) {
  const int m = static_cast<int>(packing.blockFile.size() / kBlockSize) + 1;
  packing.indexFile += std::to_string(m) + "," + std::to_string(wordAt(block, 1)) + "\r\n";
  block += '\0';
  block.resize(kBlockSize, ' ');
  packing.blockFile += block;
  block.clear();
}

Packing packByHand(const std::vector<Text>& lines) {
  Packing packing;
  std::string block;
  int16_t lastPrefix = 0;
  for (const Text& line : lines) {
    // Another encoding's marks have tests of their own.
    if (findNulOrUtf16(line, &line == &lines.front()) != LineFault::none ||
        findShiftJisMark(entryTextOf(line)) != LineFault::none) {
      packing.refused = true;
      return packing;
    }
    if (line.find_first_not_of(" \t") == Text::npos) continue;  // holds no entry
    if (!hasEntryForm(line)) {
      packing.refused = true;
      return packing;
    }
    const std::optional<std::string> entry = entryOf(line, packing.error);
    if (!entry) return packing;
    const int16_t prefix = wordAt(*entry, 1);
    if (prefix < kLowest || prefix > kHighest || prefix < lastPrefix ||
        entry->size() > kMostEntryBytes) {
      packing.refused = true;
      return packing;
    }
    lastPrefix = prefix;
    if (block.size() + entry->size() >= static_cast<size_t>(kBlockSize)) closeBlock(packing, block);
    block += *entry;
  }
  if (block.empty()) {
    packing.error = kErrorIllegalFunctionCall;
    return packing;
  }
  closeBlock(packing, block);
  return packing;
}

// Entries from byte 1, each a mark, a prefix 1 to 999 and a text free of
// 0x00; then the terminator within the first 4096 bytes and blanks to the
// end. First prefixes never decrease from block to block.
void checkBlockInvariants(std::string_view blockFile) {
  require(blockFile.size() % kBlockSize == 0 && !blockFile.empty());
  int16_t previous = 0;
  for (size_t start = 0; start < blockFile.size(); start += kBlockSize) {
    const std::string_view block = blockFile.substr(start, kBlockSize);
    require(block[0] == '\0');
    for (size_t mark = 0;;) {
      require(mark + kEntryHeaderSize <= kMostEntryBytes);
      const int16_t prefix = wordAt(block, mark + 1);
      require(prefix >= previous && prefix >= kLowest && prefix <= kHighest);
      previous = prefix;
      mark = block.find('\0', mark + kEntryHeaderSize);
      require(mark != std::string_view::npos && mark <= kMostEntryBytes);
      // A prefix word never starts with a blank, so only the terminator is
      // followed by nothing but blanks.
      if (block.find_first_not_of(' ', mark + 1) == std::string_view::npos) break;
    }
  }
}

struct Outcome {
  bool refused = false;
  int error = kNoError;
};

Outcome runUpdate() {
  NameTable names;
  scanDirectory(names);
  Screen screen;
  Progress progress{screen};
  BlockStore store;
  Outcome outcome;
  outcome.error = errorNumberOf([&] {
    openBlockStore(store, screen, names);
    outcome.refused = updateStore(store, progress, names).outcome == UpdateOutcome::refused;
    closeFiles();
  });
  if (outcome.error != kNoError) {
    abandonFiles();
    undoAll();
  }
  clearUndoPaths();
  return outcome;
}

void clearDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  const ScratchVisit visit;
  clearDirectory();
  const std::string oldStore = oldBlockFile();
  putFile(kBlockFileName, oldStore);
  putFile(kFullTextFileName, std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<Text> lines = linesOf(kFullTextFileName);
  // The hand packing reads Shift-JIS; files read as UTF-8 have tests of their own.
  EncodingTally tally;
  for (const Text& line : lines) tallyLine(tally, line);
  if (decideEncoding(tally) != TextEncoding::shiftJis) return 0;
  const Packing expected = packByHand(lines);

  const Outcome outcome = runUpdate();
  require(outcome.error == kNoError || outcome.error == kErrorIllegalFunctionCall ||
          outcome.error == kErrorOverflow || outcome.error == kErrorTypeMismatch);
  require(outcome.error == expected.error && outcome.refused == expected.refused);
  if (outcome.error != kNoError || outcome.refused) {
    require(fileBytes(kBlockFileName) == oldStore && !std::filesystem::exists(kBackupFileName));
    require(std::filesystem::exists(kFullTextFileName) &&
            !std::filesystem::exists(kOldBlockFileName));
    return 0;
  }
  const std::string blockFile = fileBytes(kBlockFileName);
  checkBlockInvariants(blockFile);
  require(blockFile == expected.blockFile && fileBytes(kIndexFileName) == expected.indexFile);
  require(!std::filesystem::exists(kBackupFileName) && !std::filesystem::exists(kFullTextFileName));
  require(fileBytes(kOldBlockFileName) == oldStore);
  return 0;
}
