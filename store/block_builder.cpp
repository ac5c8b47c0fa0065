#include "store/block_builder.h"

#include <limits>

#include "services/conversions.h"
#include "services/files.h"

namespace telvorin {

namespace {

constexpr uint16_t kProgressPosition = screenPosition(15, 12);
constexpr int kProgressAttribute = 3;
constexpr int kOverflow = 6;

}  // namespace

LineFault addTextLine(BlockBuilder& builder, Screen& screen, std::string_view line, Where where) {
  if (carriesNoEntry(line)) return LineFault::none;
  entryFromTextLine(line, builder.entry, where);
  const Text& entry = builder.entry;
  const LineFault fault = findLineFault(entry, builder.lastPrefix);
  if (fault != LineFault::none) return fault;
  builder.lastPrefix = entryPrefix(entry);
  if (builder.block.size() + entry.size() < static_cast<size_t>(kBlockSize)) {
    builder.block += entry;
  } else {
    flushBlock(builder, screen, entry, where);
  }
  return LineFault::none;
}

void flushBlock(BlockBuilder& builder, Screen& screen, std::string_view nextEntry, Where where) {
  const int16_t firstPrefix = unpackInt16(midPart(builder.block, 2, 2, where), where);
  if (builder.blocksWritten == std::numeric_limits<int16_t>::max()) raiseError(kOverflow, where);
  builder.block += '\0';
  setRecordText(kNewBlockFileNumber, builder.block, where);
  ++builder.blocksWritten;
  writeRecord(kNewBlockFileNumber, builder.blocksWritten, where);
  builder.block = nextEntry;
  printAt(screen, kProgressPosition, attributeWord(kProgressAttribute),
          intToText(builder.blocksWritten) + "  " + intToText(firstPrefix) + "/999");
  writeList(kNewIndexFileNumber, {builder.blocksWritten, firstPrefix}, where);
}

}  // namespace telvorin
