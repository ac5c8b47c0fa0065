/*
 * Collects the entries of one prefix from the runs of stored blocks that hold it, and writes such
 * entries out as text lines: code field, comma, text.
 */
#include "store/prefix_entries.h"

#include <array>

#include "services/files.h"
#include "store/export.h"
#include "store/text_line.h"

namespace telvorin {

std::vector<PrefixEntry> readPrefixEntries(const BlockStore& store, Progress& progress, int16_t k) {
  std::vector<PrefixEntry> entries;
  PrefixWalk walk{.k = k};
  StoredRun run;
  while (nextStoredRun(store, progress, walk, run)) {
    for (size_t i = 0; i < run.count; ++i) {
      const uint8_t* const entry = run.block + run.marks[i];
      const auto* const text = reinterpret_cast<const char*>(entry + kEntryHeaderSize);
      // The entry's size is the distance to the next mark, so a run carries one mark more than its
      // count; the header is taken off to leave the text.
      entries.push_back(
          {suffixWordAt(entry),
           {text, static_cast<size_t>(run.marks[i + 1] - run.marks[i] - kEntryHeaderSize)}});
    }
  }
  return entries;
}

void writePrefixEntries(int16_t k, const std::vector<PrefixEntry>& entries) {
  openFile(prefixFileName(k), FileMode::output, kTextFileNumber);
  for (const PrefixEntry& entry : entries) {
    // One byte longer than the code field, so that the comma goes out in the same piece.
    std::array<uint8_t, kCodeFieldWidth + 1> field;
    const std::array<uint8_t, kCodeFieldWidth> code = codeFieldOf({k, entry.suffixWord});
    std::copy(code.begin(), code.end(), field.begin());
    field[kCodeFieldWidth] = ',';
    writeLine(kTextFileNumber, {reinterpret_cast<const char*>(field.data()), field.size()},
              entry.text);
  }
  closeFiles({kTextFileNumber});
}

}  // namespace telvorin
