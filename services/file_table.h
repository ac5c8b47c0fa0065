// The table of open numbered files, shared by the files that implement
// files.h; nothing outside them includes this.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/byte_hash.h"
#include "services/files.h"
#include "services/run_time_error.h"

namespace telvorin {

inline constexpr int kMaxFileNumber = 255;

struct FileEntry {
  bool open = false;
  FileMode mode = FileMode::input;
  std::string name;  // as opened
  // The directory of the file, and within it what the handle names (the
  // pending name of an `output` file) and the name it takes once complete.
  int directory = kCurrentDirectory;
  std::string path;
  std::string destination;
  int handle = -1;
  // Sequential files: the bytes moved per system call. `random` files: the record.
  ByteBuffer buffer;
  int count = 0;       // bytes in the buffer (sequential)
  int position = 0;    // the next byte to deliver (`input`)
  uint64_t fill = 0;   // `input`: the buffer's fill, none alike in the run
  bool ended = false;  // `input`: the end of the data has been met
  // `random`: the record the view shows as the file has it, 0 when none.
  // Reading that record again needs no system call.
  int32_t bufferedRecord = 0;
  // `random`: the bytes the view shows, in the buffer or in the window.
  const uint8_t* recordBytes = nullptr;
  uint64_t generation = 0;  // see recordGeneration
  // `random`: windowBytes bytes of the records from windowRecord on (0 when
  // none), either read ahead from the file or, when windowPending, written
  // but not yet out.
  // Left uninitialised: only bytes read or written into it are ever used.
  std::unique_ptr<uint8_t[]> window;
  size_t windowSize = 0;
  size_t windowBytes = 0;
  int32_t windowRecord = 0;
  bool windowPending = false;
  // A memory file: no handle; the buffer grows instead of being written out.
  bool inMemory = false;
  // `input`, a file saved by people (openEditedTextFile): a lone LF ends a
  // line too, and the bytes read are hashed as they come (hashOfAllBytes).
  bool lineFeedEndsLine = false;
  ByteHash hash;
  // A file only read: its length when opened, which no write of the run
  // changes; -1 for any other.
  int64_t lengthAtOpen = -1;
  // `output`: the file it replaces keeps a second name (replaceWithoutKeeping).
  bool keepReplaced = true;
};

// The entry of an open file number; 52 when the number is outside 1 to 255 or not open.
FileEntry& openEntry(int number, Where where);
// The entry of a number, open or not; 52 outside 1 to 255.
FileEntry& entryAt(int number, Where where);
bool isOpenName(std::string_view name);

// 64 unless the name is a plain name of the current directory.
void checkFileName(std::string_view name, Where where);

// Writes the buffered bytes of an `output` file; a failed or short write
// closes the file and raises.
void flushOutput(FileEntry& entry, Where where);
// Writes out the records a `random` file has gathered; a failed or short
// write closes the file and raises.
void writeOutRecords(FileEntry& entry, Where where);
// A write to the file `name` that failed (written < 0, with errno `error`)
// or came short: 61.
[[noreturn]] void raiseWriteFailure(ssize_t written, int error, std::string_view name, Where where);
// The identity in a status the system gave.
FileIdentity identityOf(const struct stat& status);
// Closes the handle, ignoring what the system says, and frees the entry.
void releaseEntry(FileEntry& entry);
// A closed `output` file whose bytes wait at `bytes` for commitPendingFiles
// to give them the destination's name.
void addPendingFile(Place bytes, Place destination, bool keepReplaced = true);
// Forgets the complete file waiting for this place, if any, and removes its
// bytes: a later file of the same name replaces it.
void dropPendingFile(const Place& destination);
// Forgets every complete file waiting for its name; the undo removes them.
void forgetPendingFiles();
// Gives the file at `file` the first free one of the kept names beside it
// (keptSuffix), never replacing what stands under one; none when no file is
// there. Where the file system has no hard links, a copy created exclusively.
std::optional<Place> keepOldVersion(const Place& file, Where where);
// The kept name's suffix of the number, from 1: ".kept", ".kept.2", ...
std::string keptSuffix(int number);

}  // namespace telvorin
