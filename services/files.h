// Numbered files: every file of the program is read and written through
// these operations, under the numbers 1 to 255. The table of open files is
// the program's one file table and lives for the whole run.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/places.h"
#include "services/run_time_error.h"
#include "services/text.h"

namespace telvorin {

enum class FileMode { input, output, random };

// Bytes that are never cleared: only bytes written into them are ever read,
// so growing or reusing them costs no fill.
struct ByteBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;  // the bytes in use
  size_t room = 0;  // the bytes allocated
};

// Gives the buffer `size` bytes in use; where it must grow, the first `kept`
// bytes move along and the rest is left as allocated.
void resizeBuffer(ByteBuffer& buffer, size_t size, size_t kept);

// Sequential files move this many bytes per system call (at least 512).
inline constexpr int kSequentialBufferSize = 64 * 1024;
// An `output` file on disk writes larger pieces: the full export's text file
// then goes out in 16 writes, not 60, and the disk takes fewer, longer ones.
inline constexpr int kOutputBufferSize = 256 * 1024;

// `output` files are written under a temporary name (the name followed by
// kPendingSuffix, which the name table never lists). Closing one puts its
// bytes on disk; it takes its own name with commitPendingFiles. A run that
// fails removes them (see undo.h).
inline constexpr std::string_view kPendingSuffix = ".new";

// An `output` file is written beside the place of its name (placeOf) and
// takes the place, so that a symbolic link keeps leading to the current data.
// Every file is created exclusively and never through a link; one that
// replaces another keeps its permission bits.
void openFile(std::string_view name, FileMode mode, int number, int recordLength = 0,
              Where where = Where::current());
// openFile of a place made from one of the program's names; it may lie in
// another directory.
void openFileAt(const Place& place, FileMode mode, int number, int recordLength = 0,
                Where where = Where::current());
// A new `random` file at the place, created exclusively and removed if the
// run fails. The run holds the directory's lock: a file already there is a
// killed run's leftover, and goes first.
void openNewFileAt(const Place& place, int number, int recordLength,
                   Where where = Where::current());
// A `random` file at the place, opened for reading only and never created:
// a file the user names for the run to read; a missing one is error 53.
void openRecordsToReadAt(const Place& place, int number, int recordLength,
                         Where where = Where::current());
// The permission bits that a file replacing the one at place keeps; none when
// nothing is there. What the run may not replace stops it (75): anything but
// a regular file or a link of the runner's, and a file no one may write.
std::optional<mode_t> modeToKeep(const Place& place, Where where = Where::current());
// The `output` file open under the number replaces the file under its name
// without keeping it: for a file derived anew from others (the index), which
// holds nobody's work.
void replaceWithoutKeeping(int number, Where where = Where::current());
// Stops the run (75) when something stands under one of the names the
// program makes for its own work (a pending or set-aside name) that no run
// of it leaves there: in this directory what modeToKeep(placeOf) refuses,
// beside a link's target anything but a regular file, or a file no one may
// write. A file a killed run left may go.
void refuseForeignLeftover(const Place& place, Where where = Where::current());
// Gives the file open under the number these permission bits.
void setFileMode(int number, mode_t mode, Where where = Where::current());
// An `input` file saved by people, with any editor: its lines end at CR LF,
// at CR, or at LF alone, and keep their NUL bytes (such a line is never read
// in place). The files the program writes and reads back itself keep the
// rules of readLineInto, where a lone LF is a byte of the line and a NUL is
// dropped.
void openEditedTextFile(std::string_view name, int number, Where where = Where::current());
// The hash (64 bits) of every byte of a file opened by openEditedTextFile,
// taken as the bytes came from the system: what is left, the bytes after a
// Ctrl-Z too, is read first, and the file is then at its end.
uint64_t hashOfAllBytes(int number, Where where = Where::current());
// Closes the numbers given that are open; no numbers closes every file.
void closeFiles(std::initializer_list<int> numbers = {}, Where where = Where::current());
void writeLine(int number, std::string_view text, Where where = Where::current());
// The line made of head and tail, without joining them first.
void writeLine(int number, std::string_view head, std::string_view tail,
               Where where = Where::current());
// Room for at least `size` bytes at the end of an `output` file's buffer,
// which is written out (or, for a memory file, grown) first when it has less:
// lines are built there in place, and count once committed.
uint8_t* outputRoom(int number, size_t size, Where where = Where::current());
void commitOutput(int number, size_t size, Where where = Where::current());
void writeList(int number, std::initializer_list<int32_t> values, Where where = Where::current());
int16_t readListInteger(int number, Where where = Where::current());
// The next line into the caller's text, whose room is kept from line to
// line; a line longer than a text can hold goes on as the next line.
void readLineInto(int number, Text& line, Where where = Where::current());
// atEndOfFile, and when false readLineInto line, without a copy where the
// line lies whole in the buffer: the view is good until the next operation
// on the file; a line that does not lie there is read into spill, and the
// view is of spill.
bool readLineInPlace(int number, Text& spill, std::string_view& line,
                     Where where = Where::current());
bool atEndOfFile(int number, Where where = Where::current());
// The buffer of an `input` file, for a reader that finds its lines itself:
// the bytes from position to count are not yet taken. fill is another
// number for every fill of any buffer in the run (the operations above fill
// it, never this); none (count 0) once the data have ended.
struct BufferedInput {
  const uint8_t* bytes = nullptr;
  size_t position = 0;
  size_t count = 0;
  uint64_t fill = 0;
};
BufferedInput bufferedInput(int number, Where where = Where::current());
// Takes size bytes of those bufferedInput showed.
void skipBufferedInput(int number, size_t size, Where where = Where::current());
int32_t fileLength(int number, Where where = Where::current());

// The bytes of the record last read or set of a `random` file, without a
// copy: they lie in the record buffer or, for a record read whole from the
// file, in the bytes read ahead. The view is good until the next operation on
// the file, which may move them; take it anew after each one. A read of the
// record the view already shows as the file has it is served from there.
std::span<const uint8_t> recordView(int number, Where where = Where::current());
void readRecord(int number, int32_t record, Where where = Where::current());
// Records first to first + count - 1 into bytes, whose size becomes theirs
// (its room grown to hold them, never shrunk), in as few system calls as the
// system allows: what a reader that goes over many needs, without the
// window. What the file does not hold reads as 0x00; nothing else is
// cleared first.
void readRecordRun(int number, int32_t first, int32_t count, ByteBuffer& bytes,
                   Where where = Where::current());
// A number that changes whenever the record's view may come to show other
// bytes, and is never the same for two files: what is derived from a view
// (places in it, not the view itself) stays good while it does not change.
uint64_t recordGeneration(int number, Where where = Where::current());
// Writes the record the view shows: the one last read, or the text last set.
void writeRecord(int number, int32_t record, Where where = Where::current());
void setRecordText(int number, std::string_view text, Where where = Where::current());

// What tells a file apart from every other file, and from itself once
// written to: a name that no longer gives the same identity stands for
// another file, or for the same file changed. The change time moves with
// every write, and no tool of the user's sets it back as `touch -r` and
// `cp -p` do the modification time. Only a write that keeps the size, in the
// same tick of the file system's clock as the change before it, goes unseen
// (a tick may be a second); a file of the same size made in that tick may
// even reuse a freed inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file open under the number, as it is now.
FileIdentity identifyFile(int number, Where where = Where::current());
// The identity of the file the name stands for now; none when no file has the name.
std::optional<FileIdentity> identifyName(std::string_view name, Where where = Where::current());

// Durability and staging, for the jobs that must never lose a store. The
// operations below take places.
// Writes out the buffer of an open file and asks the system to put it on disk.
void syncFile(int number, Where where = Where::current());
// Writes out the buffer of an open file and asks the system to begin
// putting it on disk, while the run does other work before the sync.
void startWritingOut(int number, Where where = Where::current());
// Puts the directory's entries (renames, links, deletions) on disk.
void syncDirectory(int directory = kCurrentDirectory, Where where = Where::current());
// Gives every closed `output` file its name, in the order they were closed,
// then puts the directories' entries on disk once. Each file it replaces
// whose bytes differ from the new file's keeps a second name, its own
// followed by kKeptSuffix, or where anything stands under that, by the first
// free one of kKeptSuffix + ".2", ".3", ... (one of the same bytes needs
// none); nothing under such a name is ever replaced, and editors' backups
// (NAME~) are never touched. A failure gives every name back the file it had,
// removes the files it made and those still pending, and then raises: a
// failed commit changes nothing (an old version whose name cannot be given
// back stays under the second one; a file replaced without keeping stays
// replaced). Once all are named the second names stay, and are returned.
// From the first name given, end signals wait to the end of the run, never
// let in again: the run ends by the finish or the error stop, whose status
// tells what changed. It is a commit of services/commit.h, of the files
// staged in the order they were closed.
inline constexpr std::string_view kKeptSuffix = ".kept";
struct KeptOldVersion {
  std::string name;    // the file replaced
  std::string keptAs;  // its second name, where it stays
};
std::vector<KeptOldVersion> commitPendingFiles(Where where = Where::current());
// A second name for an existing file; error 58 when the new name exists. Where
// the file system has no hard links, a copy created exclusively.
void linkFile(const Place& existing, const Place& newPlace, Where where = Where::current());
// Renames over an existing file: only for putting a finished file in place.
void replaceFile(const Place& oldPlace, const Place& newPlace, Where where = Where::current());
// Removes a file if it is there; a missing file is no error.
void removeFile(const Place& place, Where where = Where::current());
// Whether anything stands under the name, a link looked at itself.
bool isPresent(const Place& place, Where where = Where::current());

// A file that lives in memory only, for lines that the program writes and
// reads back itself: opened for `output`, then turned into an `input` file
// that reads them by the rules of readLineInto. No system call is made.
void openMemoryFile(int number, Where where = Where::current());
void readBackMemoryFile(int number, Where where = Where::current());

// Closes every file without writing anything out and forgets the closed
// `output` files that wait for their names: the failure path.
void abandonFiles();
// Undoes what the run has written (abandonFiles, undoAll); the error stop's
// first act, and what tests call in its place.
void abandonRun();

}  // namespace telvorin
