// The export's entry walk on an arbitrary block: the input, cut or padded
// with blanks to one block, is written as a block file of one block and of
// two (the block twice), and a few prefixes are exported from it: those the
// block's 0x00 bytes are followed by, and the ends of the range. A block
// without its terminator may raise error 5; nothing else may come out, no
// read leaves the block buffer, and what is written has the form of text
// lines of the prefix asked for, byte for byte the lines an entry-by-entry
// walk over the marks gives with formatCodeField. The walk's masks of 0x00
// bytes are those of the portable form.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "driver/store_jobs.h"
#include "fuzz/fuzz_support.h"
#include "services/files.h"
#include "store/block_store.h"
#include "store/export.h"
#include "store/own_files.h"
#include "store/progress.h"
#include "store/text_line.h"

namespace telvorin {
namespace {

constexpr size_t kMostPrefixesTried = 6;

std::string exportedText() {
  std::ifstream file(kFullTextFileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Text lines of prefix k: the first begins with its three digits and a comma
// after the code field, the last ends with CR LF, and no 0x00 comes out (texts
// end at one, and the code field of a prefix 1 to 999 never holds one). Each
// line takes an entry mark of the file, and its text comes out of the file.
void checkLines(std::string_view text, int16_t k, const std::string& blockFile) {
  if (text.empty()) return;
  const std::string digits = prefixFileName(k).substr(sizeof "TELVORIN." - 1);
  require(text.substr(0, digits.size()) == digits);
  require(text.size() >= kCodeFieldWidth + 3 && text[kCodeFieldWidth] == ',');
  require(text.substr(text.size() - 2) == "\r\n");
  require(text.find('\0') == std::string_view::npos);
  const auto marks = static_cast<size_t>(std::count(blockFile.begin(), blockFile.end(), '\0'));
  require(text.size() <= marks * (kCodeFieldWidth + 3) + blockFile.size());
}

std::vector<int16_t> prefixesToTry(const std::string& block) {
  std::vector<int16_t> prefixes = {kLowestPrefix, kHighestPrefix};
  for (size_t at = block.find('\0');
       at != std::string::npos && at + 2 < block.size() && prefixes.size() < kMostPrefixesTried;
       at = block.find('\0', at + 1)) {
    const auto prefix = static_cast<int16_t>(static_cast<uint8_t>(block[at + 1]) |
                                             static_cast<uint8_t>(block[at + 2]) << 8);
    if (prefix >= kLowestPrefix && prefix <= kHighestPrefix &&
        std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) {
      prefixes.push_back(prefix);
    }
  }
  return prefixes;
}

struct ExpectedLines {
  std::string lines;
  bool lostTerminator = false;
};

void addEntryLines(std::string_view block, int16_t k, ExpectedLines& expected) {
  for (size_t mark = block.find('\0'); mark != std::string_view::npos && mark + 2 < block.size();) {
    const size_t found = mark + kEntryHeaderSize < block.size()
                             ? block.find('\0', mark + kEntryHeaderSize)
                             : std::string_view::npos;
    const size_t textEnd = found == std::string_view::npos ? block.size() : found;
    std::array<uint8_t, kCodeFieldWidth> field;
    field.fill(' ');
    std::copy_n(block.begin() + static_cast<ptrdiff_t>(mark) + 1, 2, field.begin());
    if (field[0] == (k & 0xFF) && field[1] == (k >> 8)) {
      if (textEnd == block.size()) {
        expected.lostTerminator = true;
        return;
      }
      std::copy_n(block.begin() + static_cast<ptrdiff_t>(mark) + 3, 2, field.begin() + 2);
      formatCodeField(field);
      expected.lines.append(field.begin(), field.end());
      expected.lines += ',';
      expected.lines += block.substr(mark + kEntryHeaderSize, textEnd - mark - kEntryHeaderSize);
      expected.lines += "\r\n";
    }
    mark = textEnd;
  }
}

// The blocks from the start block of k on while their first prefix is at most k.
ExpectedLines expectedLinesOf(const std::string& blockFile, const BlockStore& store, int16_t k) {
  ExpectedLines expected;
  for (int j = store.startBlocks.at(k);; ++j) {
    addEntryLines(std::string_view(blockFile).substr((j - 1) * kBlockSize, kBlockSize), k,
                  expected);
    if (expected.lostTerminator || j >= store.blockCount || store.index[j + 1] > k) break;
  }
  return expected;
}

void checkExports(const std::string& blockFile, const std::vector<int16_t>& prefixes) {
  std::ofstream(kBlockFileName, std::ios::binary | std::ios::trunc) << blockFile;
  Screen screen;
  Progress progress;
  BlockStore store;
  openBlockStore(store, screen, OwnFiles{});
  for (const int16_t k : prefixes) {
    openFile(kFullTextFileName, FileMode::output, kTextFileNumber);
    const int error = errorNumberOf([&] { exportPrefix(store, progress, k); });
    require(error == kNoError || error == kErrorIllegalFunctionCall);
    closeFiles({kTextFileNumber});
    commitPendingFiles();
    const ExpectedLines expected = expectedLinesOf(blockFile, store, k);
    require(expected.lostTerminator == (error == kErrorIllegalFunctionCall));
    if (error == kNoError) {
      checkLines(exportedText(), k, blockFile);
      require(exportedText() == expected.lines);
    }
  }
  closeFiles();
}

}  // namespace
}  // namespace telvorin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace telvorin;
  std::string block(reinterpret_cast<const char*>(data), std::min<size_t>(size, kBlockSize));
  block.resize(kBlockSize, ' ');
  // The walk's masks, by SSE2 where it is built with it, are the portable ones.
  for (size_t piece = 0; piece < block.size(); piece += kWalkPieceSize) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data()) + piece;
    require(zeroBytesOf(bytes) == zeroBytesPortably(bytes));
  }
  const std::vector<int16_t> prefixes = prefixesToTry(block);
  const ScratchVisit visit;
  checkExports(block, prefixes);
  checkExports(block + block, prefixes);
  return 0;
}
