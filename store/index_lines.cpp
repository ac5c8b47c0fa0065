/*
 * Reads the index file into one IndexLine for each line, then judges separately whether the lines
 * together form a usable index. A malformed line is kept and marked, so reading goes on past it,
 * and wholeIndexOf refuses the set.
 */
#include "store/index_lines.h"

#include <charconv>
#include <string_view>

#include "services/files.h"
#include "services/text.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

// A decimal number as the index writes it: an optional minus, digits.
bool readNumber(std::string_view text, int32_t& value) {
  if (text.empty() || text == "-") return false;
  // The 16-bit type sets the range: "32768" fails as out of range. The end check below refuses
  // leftovers, as in "1,2".
  int16_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = number;
  return true;
}

IndexLine readIndexLine(std::string_view text, int32_t lineNumber) {
  IndexLine line;
  line.lineNumber = lineNumber;
  line.text = std::string(text);
  const size_t comma = text.find(',');
  line.wellFormed = comma != std::string_view::npos &&
                    readNumber(text.substr(0, comma), line.block) &&
                    readNumber(text.substr(comma + 1), line.firstPrefix);
  return line;
}

}  // namespace

std::vector<IndexLine> readIndexLines() {
  std::vector<IndexLine> lines;
  openFile(kIndexFileName, FileMode::input, kTextFileNumber);
  Text spill;
  std::string_view text;
  while (readLineInPlace(kTextFileNumber, spill, text)) {
    lines.push_back(readIndexLine(text, static_cast<int32_t>(lines.size()) + 1));
  }
  closeFiles({kTextFileNumber});
  return lines;
}

std::optional<std::vector<int16_t>> wholeIndexOf(const std::vector<IndexLine>& lines,
                                                 int16_t blockCount) {
  if (blockCount < 0 || lines.size() != static_cast<size_t>(blockCount)) return std::nullopt;
  // One slot more than there are lines, as blocks count from 1.
  std::vector<int16_t> index(lines.size() + 1, 0);
  for (const IndexLine& line : lines) {
    // With the size check above, this keeps every block number within 1 to blockCount, so the
    // write below stays in bounds; gaps, duplicates and swapped lines are refused.
    if (!line.wellFormed || line.block != line.lineNumber) return std::nullopt;
    index[line.block] = static_cast<int16_t>(line.firstPrefix);
  }
  return index;
}

}  // namespace telvorin
