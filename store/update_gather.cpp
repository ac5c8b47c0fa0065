#include "store/update_gather.h"

#include <algorithm>
#include <cstring>

#include "services/files.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

// The first entry before `before` whose text holds the byte; before when
// none does. Such bytes are rare, so the run's bytes are searched at once;
// one found in an entry's mark or words is no part of its text.
size_t firstTextHolding(const StoredRun& run, uint8_t byte, size_t before) {
  const uint8_t* at = run.block + run.marks[0];
  const uint8_t* const end = run.block + run.marks[before];
  while (at < end) {
    const auto* found = static_cast<const uint8_t*>(std::memchr(at, byte, end - at));
    if (found == nullptr) break;
    const size_t place = static_cast<size_t>(found - run.block);
    const size_t entry = std::upper_bound(run.marks, run.marks + before, place) - run.marks - 1;
    if (place >= run.marks[entry] + size_t{kEntryHeaderSize}) return entry;
    at = found + 1;
  }
  return before;
}

// The number of entries from the start of the run whose text lines give
// them back as they are stored (showsSuffixWord, kLineEndingBytes).
size_t countReadingBackAsStored(const StoredRun& run) {
  const uint16_t* mark = run.marks;
  const uint16_t* const marksEnd = run.marks + run.count;
  while (mark != marksEnd && showsSuffixWord(suffixWordAt(run.block + *mark))) ++mark;
  size_t count = mark - run.marks;
  for (const char byte : kLineEndingBytes) count = firstTextHolding(run, byte, count);
  return count;
}

GatherStep refuse(Gather& gather, UpdateRefusal refusal) {
  gather.refusal = std::move(refusal);
  gather.source = GatherSource::done;
  return GatherStep::refused;
}

// The refusal of an entry that may not come next, naming its line.
[[gnu::noinline]] void refuseEntry(Gather& gather, LineFault fault, const std::string& fileName,
                                   int32_t lineNumber) {
  refuse(gather, {.fileName = fileName, .fault = fault, .lineNumber = lineNumber});
}

// Whether an entry of this prefix and size may come next.
inline bool mayFollow(Gather& gather, int16_t prefix, size_t entrySize, const std::string& fileName,
                      int32_t lineNumber) {
  const LineFault fault = findLineFault(prefix, entrySize, gather.lastPrefix);
  if (fault == LineFault::none) {
    gather.lastPrefix = prefix;
    return true;
  }
  refuseEntry(gather, fault, fileName, lineNumber);
  return false;
}

GatherStep announce(Gather& gather, int16_t prefix, GatheredPiece& piece) {
  gather.prefix = prefix;
  piece.prefix = prefix;
  return GatherStep::prefix;
}

// TELVORIN.TXT's entries each come after the steps of the prefixes up to
// their own, so that a comparison takes the store's entries in the same
// order as from the prefix text files.
GatherStep handOutHeld(Gather& gather, GatheredPiece& piece) {
  if (gather.prefix < gather.held.words.prefix) {
    return announce(gather, static_cast<int16_t>(gather.prefix + 1), piece);
  }
  gather.holding = false;
  piece.prefix = gather.held.words.prefix;
  piece.words = gather.held.words;
  piece.text = gather.held.text;
  return GatherStep::entry;
}

GatherStep finishUserFile(Gather& gather) {
  std::optional<ReadTextFile> read = finishUserTextFile(gather.reader);
  if (!read) return refuse(gather, gather.reader.refusal);
  gather.filesRead.push_back(std::move(*read));
  gather.source = gather.fullText ? GatherSource::done : GatherSource::nextPrefix;
  return GatherStep::end;
}

// The common lines of the prefix being gathered go out at once: they need
// none of the checks of order and size that any other entry does.
GatherStep nextOfUserFile(Gather& gather, GatheredPiece& piece) {
  if (gather.prefix >= kLowestPrefix && gather.lastPrefix == gather.prefix) {
    PackedEntries& common = gather.common;
    if (packCommonEntries(gather.reader, gather.prefix, common) != 0) {
      piece.prefix = gather.prefix;
      piece.run = {common.bytes.data(), common.marks.data(), common.count};
      return GatherStep::entries;
    }
  }
  UserEntry& entry = gather.held;
  const ReadStep step = readUserEntry(gather.reader, entry);
  if (step == ReadStep::end) return finishUserFile(gather);
  if (step == ReadStep::entry &&
      mayFollow(gather, entry.words.prefix, kEntryHeaderSize + entry.text.size(),
                gather.reader.name, entry.lineNumber)) {
    gather.holding = entry.words.prefix != gather.prefix;
    if (gather.holding) return handOutHeld(gather, piece);
    piece.prefix = entry.words.prefix;
    piece.words = entry.words;
    piece.text = entry.text;
    return GatherStep::entry;
  }
  closeUserTextFile(gather.reader);
  if (step == ReadStep::refused) return refuse(gather, gather.reader.refusal);
  return GatherStep::refused;
}

// The walk's entries from the run's linesFrom on, through their text lines,
// read back by the rules of the program's own files. They go through
// memory: a file on disk would only be written, read and deleted again, and
// could outlive a killed run.
void turnToLines(Gather& gather) {
  openMemoryFile(kTextFileNumber);
  StoredRun& run = gather.run;
  size_t first = gather.linesFrom;
  do {
    writeRunLines({run.block, run.marks + first, run.count - first}, gather.walk.k);
    first = 0;
  } while (nextStoredRun(*gather.store, *gather.progress, gather.walk, run));
  readBackMemoryFile(kTextFileNumber);
  gather.toLines = false;
  gather.source = GatherSource::storedLines;
}

// Lines are read one after the other and each ends with CR LF, so each
// entry whose line gives it back is taken as it is stored, and consecutive
// ones together; from the first that does not on, the lines themselves.
GatherStep nextStoredRunOfPrefix(Gather& gather, GatheredPiece& piece) {
  const int16_t k = gather.walk.k;
  StoredRun& run = gather.run;
  if (!nextStoredRun(*gather.store, *gather.progress, gather.walk, run)) {
    gather.source = GatherSource::nextPrefix;
    return GatherStep::end;
  }
  const size_t asStored = countReadingBackAsStored(run);
  if (asStored != 0 && !mayFollow(gather, k, run.marks[1] - run.marks[0], prefixFileName(k),
                                  gather.lineNumber + 1)) {
    return GatherStep::refused;
  }
  gather.lineNumber += static_cast<int32_t>(asStored);
  gather.linesFrom = asStored;
  gather.toLines = asStored < run.count;
  if (asStored == 0) return GatherStep::end;
  piece.prefix = k;
  piece.run = {run.block, run.marks, asStored};
  return GatherStep::storedRun;
}

GatherStep nextStoredLine(Gather& gather, GatheredPiece& piece) {
  std::string_view line;
  while (readLineInPlace(kTextFileNumber, gather.spill, line)) {
    ++gather.lineNumber;
    EntryWords words;
    if (!readEntryWords(line, words)) continue;
    const std::string_view text = entryTextOf(line);
    // Even the store's own lines may follow a user's line of a larger prefix.
    if (!mayFollow(gather, words.prefix, kEntryHeaderSize + text.size(),
                   prefixFileName(gather.walk.k), gather.lineNumber)) {
      closeFiles({kTextFileNumber});
      return GatherStep::refused;
    }
    piece.prefix = words.prefix;
    piece.words = words;
    piece.text = text;
    return GatherStep::entry;
  }
  closeFiles({kTextFileNumber});
  gather.source = GatherSource::nextPrefix;
  return GatherStep::end;
}

GatherStep beginNextPrefix(Gather& gather, GatheredPiece& piece) {
  if (gather.prefix == kHighestPrefix) {
    gather.source = GatherSource::done;
    return GatherStep::end;
  }
  const auto k = static_cast<int16_t>(gather.prefix + 1);
  if (gather.hasTextFile[k]) {
    gather.reader = {};
    openUserTextFile(gather.reader, prefixFileName(k), k);
    gather.source = GatherSource::userFile;
  } else {
    gather.walk = {.k = k};
    gather.lineNumber = 0;
    gather.source = GatherSource::storedRuns;
  }
  return announce(gather, k, piece);
}

// One move of the gather: a step to hand out, or end when it only moved on.
GatherStep moveGather(Gather& gather, GatheredPiece& piece) {
  if (gather.holding) return handOutHeld(gather, piece);
  if (gather.toLines) turnToLines(gather);
  switch (gather.source) {
    case GatherSource::nextPrefix:
      return beginNextPrefix(gather, piece);
    case GatherSource::userFile:
      return nextOfUserFile(gather, piece);
    case GatherSource::storedRuns:
      return nextStoredRunOfPrefix(gather, piece);
    case GatherSource::storedLines:
      return nextStoredLine(gather, piece);
    case GatherSource::done:
      break;
  }
  return GatherStep::end;
}

}  // namespace

void beginGather(Gather& gather, const BlockStore& store, Progress& progress,
                 const OwnFiles& names) {
  gather.store = &store;
  gather.progress = &progress;
  gather.fullText = hasName(names, kFullTextFileName);
  gather.hasTextFile.assign(kHighestPrefix + 1, false);
  for (const int16_t k : textFilePrefixes(names)) gather.hasTextFile[k] = true;
  if (gather.fullText) {
    openUserTextFile(gather.reader, kFullTextFileName, 0);
    gather.source = GatherSource::userFile;
  }
}

GatherStep nextGathered(Gather& gather, GatheredPiece& piece) {
  for (;;) {
    const GatherStep step = moveGather(gather, piece);
    if (step != GatherStep::end || gather.source == GatherSource::done) return step;
  }
}

}  // namespace telvorin
