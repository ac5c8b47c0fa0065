// One plain English line on standard error for each stop of a run that a
// person must act on: what happened and what to do. Standard output keeps
// its fixed texts; these lines stand beside them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "services/run_time_error.h"

namespace telvorin {

// The stops that are no run-time error: the program's own checks.
enum class OwnStop : uint8_t {
  runTimeError,  // not one of them: the row is for a run-time error
  missingBlockFile,
  keptAfterRead,   // no stop: a text file the update did not remove
  keptAside,       // the same, kept under another name: a new file took its name
  keptOldVersion,  // no stop: a file an export replaced, kept under its second name
  rebuiltIndex,    // no stop: the index file did not match the blocks
  partBlockRead,   // no stop: an export left out the bytes past the last whole block
  findWithoutKey,
  findBlankKey,       // a key of --find that is empty or blanks only
  readerBesideCheck,  // no stop: another run reads the directory beside --check
  // A system without a CP932 converter, which address text and UTF-8
  // output need.
  noFindConverter,
  diffTooManyFiles,  // --diff given more than the one block file
  diffFileMissing,   // {file}: the block file --diff was given is not there
  // The terminal is {columns} by {rows}, too small for the prompts.
  terminalTooSmall,
  // The file --diff was given is no block file: {file}, and its length in
  // {bytes}, or the first {finding} of the block check.
  diffPartBlock,
  diffBadBlock,
  // No stop: an update left the store with fewer than half its blocks, or a
  // prefix with fewer than half its entries: {file}, {before}, {after},
  // {went}, {prefix} and {kept}, where the store before it is.
  storeShrunk,
  prefixShrunk,
  // No stop: an item of the list to export in the form of a whole code,
  // {code}, taken as the prefix of its last three characters, {prefix}:
  // exported into {file}, or a prefix of 000, which is none.
  codeTakenAsPrefix,
  codeNamesNoPrefix,
};

// What stands where after an update that an error stopped once its new store
// was in place.
struct UpdatedStoreFiles {
  std::string oldStoreKeptAs;  // empty: none, an empty store is not kept
  bool backupToKeep = false;   // it is TELVORIN.BAK, and TELVORIN.OLD is free
  bool indexMissing = false;
};

// The line for a run-time error, ending in a line feed.
std::string plainErrorLine(const RunTimeError& error);
// The line for a run-time error after an update has put its new store in
// place; textFilesLeft: the names of those read into it that are still
// there, each after a blank.
// files: where the old store and the index are.
std::string plainUpdatedStoreLine(const RunTimeError& error, std::string_view textFilesLeft,
                                  const UpdatedStoreFiles& files = {});
// Fills every mark in text with value, and the line of these words:
// "telvorin: ", the text and a line feed; a count of bytes with its unit.
void fillIn(std::string& text, std::string_view mark, std::string_view value);
std::string plainLineOf(std::string_view text);
std::string bytesOf(int32_t count);

// The line for one of the program's own stops; a file kept aside is named
// with its other name. count is the line it names, or the bytes past the
// last whole block.
std::string plainStopLine(OwnStop stop, std::string_view fileName = {}, int32_t count = 0,
                          std::string_view keptAs = {});
// The line for a terminal too small for the prompts, by its size.
std::string plainTerminalSizeLine(int columns, int rows);

// The line for a file --diff was given that is no block file: by its
// length (in bytes) where that is no whole number of blocks, else by the
// finding of the block check.
std::string plainNotBlockFileLine(std::string_view fileName, int32_t length,
                                  std::string_view finding);

// A code of CP932 as its bytes in hexadecimal: 0x80, 0xED40.
std::string shiftJisCodeName(uint16_t code);

// The line for a store or a prefix left with fewer than half of what it had.
std::string plainShrunkLine(OwnStop stop, std::string_view fileName, int16_t prefix, int32_t before,
                            int32_t after, std::string_view keptAs);

// The line for an item of the list to export that is a whole code: k the
// prefix it was taken as, 0 for none.
std::string plainCodeItemLine(std::string_view code, int16_t k);

}  // namespace telvorin
