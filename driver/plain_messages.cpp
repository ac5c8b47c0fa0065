/*
 * Words what went wrong, or what the user should know, as one line that starts with the program's
 * name and ends in a line feed. Most texts stand in one table: a run-time error is matched against
 * its rows by number, file and errno, and the program's own stops are found by their OwnStop
 * value. The marks in the text found are then replaced one after another. A failure after the
 * store was replaced is put together from parts instead, because many rows of the table say that
 * nothing was changed. The functions only return strings; showing them is left to the caller.
 */
#include "driver/plain_messages.h"

#include <cerrno>
#include <cstdio>

#include "services/system.h"
#include "store/new_store.h"
#include "store/own_files.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

// Serves both the number and the errno column. It has to differ from 0, which in the errno column
// is a condition of its own.
constexpr int kAny = -1;
constexpr std::string_view kProgramName = "telvorin: ";

// A row fits a stop, or a run-time error by its number, the file it came
// from (empty: any) and the system's errno (0: found by the program itself).
// The first row that fits gives the line; in the text, {file}, {reason} (the
// system's words for the errno), {line}, {number}, {bytes} (a count of
// bytes, with its unit) and {kept} (the other name of a file kept) are
// filled in; the lines for a UTF-8 file also fill {column}, {other} and
// {character}.
struct PlainRow {
  // For a value other than runTimeError this field alone selects the row, and the next three are
  // not looked at.
  OwnStop stop;
  int number;
  // Compared as a whole and exactly, so a row for TELVORIN.CTR does not fit the same name with a
  // path before it.
  std::string_view fileName;
  // Some rows hold a kBackup... constant or kTextFileSetAside here in place of an errno. Their
  // texts have no {reason}, so no system words are shown for such a value.
  int systemError;
  std::string_view text;
};

// Shared by three errors on the index file, since one remedy serves them all. Their rows must stay
// above the general overflow and type mismatch rows, which blame the command line or a text file.
constexpr std::string_view kDamagedIndex =
    "the index file TELVORIN.CTR is damaged: remove TELVORIN.CTR and the next run rebuilds it.";
// The file numbers, modes and records are the program's own choice.
constexpr std::string_view kMisusedFile =
    "an internal error (error {number}) stopped the run: please report it with the line above.";

// Order matters among the run-time rows: a narrow row must stand above a wider one of the same
// number. For kErrorAccessConflict, EROFS and ETXTBSY come first; below the kAny row they would
// never be reached, and a read-only file system would be reported as another telvorin at work. The
// row for standard output stands above them all because it takes any number. The run-time row with
// kAny in every column comes last of its kind and catches what is left, so each run-time error
// gets a text.
constexpr PlainRow kRows[] = {
    {OwnStop::missingBlockFile, kAny, "", kAny,
     "no TELVORIN.DAT here: run telvorin in the directory that holds it."},
    {OwnStop::findWithoutKey, kAny, "", kAny,
     "--find needs a key: a postal code (565-0871), the start of one (565), or address text."},
    {OwnStop::findBlankKey, kAny, "", kAny,
     "an empty --find key (or one of blanks only) would match every entry: give a postal code "
     "(565-0871), the start of one (565), or address text."},
    {OwnStop::readerBesideCheck, kAny, "", kAny,
     "another telvorin is reading this directory; --check ran beside it."},
    {OwnStop::noFindConverter, kAny, "", kAny,
     "this system has no converter from CP932 (Shift-JIS), which address text and UTF-8 "
     "output need; without it, run in a Shift-JIS locale, where the lines are the bytes as "
     "stored and a code can be looked up."},
    {OwnStop::diffTooManyFiles, kAny, "", kAny,
     "--diff compares the store with what the update would make of the text files, or with "
     "the one block file named after it (telvorin --diff TELVORIN.OLD)."},
    {OwnStop::diffFileMissing, kAny, "", kAny,
     "--diff {file}: there is no such file to compare the store with."},
    {OwnStop::terminalTooSmall, kAny, "", kAny,
     "the terminal is {columns} columns by {rows} rows, too small for the prompts, which need "
     "40 by 8: make it larger and run again."},
    {OwnStop::keptAfterRead, kAny, "", kAny,
     "{file} was kept, not deleted: it changed after it was read."},
    {OwnStop::keptAside, kAny, "", kAny,
     "{file} was kept as {kept}, not deleted: it changed after it was read, and a new {file} "
     "took its name meanwhile; merge the two into {file}."},
    {OwnStop::rebuiltIndex, kAny, "", kAny,
     "the index file TELVORIN.CTR did not match TELVORIN.DAT, and was rebuilt from its blocks."},
    {OwnStop::partBlockRead, kAny, "", kAny,
     "the block file TELVORIN.DAT ends with a part block of {bytes}, which was not read."},
    {OwnStop::keptOldVersion, kAny, "", kAny,
     "{file} was kept as {kept}, not deleted: it differed from what the export wrote in its "
     "place; rename it back to {file} to have it again, or delete it."},
    {OwnStop::diffPartBlock, kAny, "", kAny,
     "--diff {file}: {file} is not a block file: its length, {bytes}, is not a whole number of "
     "blocks of 4096 bytes; name a block file, such as TELVORIN.OLD."},
    {OwnStop::diffBadBlock, kAny, "", kAny,
     "--diff {file}: {file} is not a block file: {finding}; name a block file, such as "
     "TELVORIN.OLD."},

    // The text the run was asked for was lost, whatever the number.
    {OwnStop::runTimeError, kAny, kStandardOutputName, kAny,
     "{file}: {reason}; send the output where it can be written and run again."},
    {OwnStop::runTimeError, kErrorFileExists, "TELVORIN.BAK", kBackupOfThisStore,
     "an earlier update did not finish and left TELVORIN.BAK behind, which holds nothing that "
     "TELVORIN.DAT lacks (one file of two names, or empty); nothing was changed: rm "
     "TELVORIN.BAK and run again."},
    {OwnStop::runTimeError, kErrorFileExists, "TELVORIN.BAK", kBackupToKeep,
     "an earlier update did not finish and left TELVORIN.BAK behind, the store before it, "
     "which no other name holds; nothing was changed: mv TELVORIN.BAK TELVORIN.OLD keeps it as "
     "a generation; then run again."},
    {OwnStop::runTimeError, kErrorFileExists, "TELVORIN.BAK", kBackupBesideOld,
     "an earlier update did not finish and left TELVORIN.BAK behind, a store that no other name "
     "holds, and TELVORIN.OLD holds another; nothing was changed: mv -n TELVORIN.BAK "
     "TELVORIN.BAK.1 keeps it under a name of its own; then run again."},
    {OwnStop::runTimeError, kErrorFileExists, "TELVORIN.BAK", kAny,
     "an earlier update did not finish and left TELVORIN.BAK behind; nothing was changed: "
     "see RECOVERY in telvorin(1)."},
    {OwnStop::runTimeError, kErrorFileExists, "", kTextFileSetAside,
     "{file} was left by an update that did not finish: a text file it read, set aside to be "
     "deleted; nothing was changed: move it out of the way (it may hold edits the store lacks) "
     "and run again."},
    {OwnStop::runTimeError, kErrorInputPastEnd, "TELVORIN.CTR", kAny, kDamagedIndex},
    {OwnStop::runTimeError, kErrorOverflow, "TELVORIN.CTR", kAny, kDamagedIndex},
    {OwnStop::runTimeError, kErrorTypeMismatch, "TELVORIN.CTR", kAny, kDamagedIndex},
    {OwnStop::runTimeError, kErrorDiskFull, "", kAny,
     "the disk is full (writing {file}); nothing was changed: make room and run again."},
    {OwnStop::runTimeError, kErrorAccessConflict, "", EROFS,
     "{file}: {reason}; telvorin must write here."},
    {OwnStop::runTimeError, kErrorAccessConflict, "", ETXTBSY,
     "{file}: {reason}; run again when it is free."},
    {OwnStop::runTimeError, kErrorAccessConflict, "", kAny,
     "another telvorin is working in this directory: wait until it ends, then run again."},
    {OwnStop::runTimeError, kErrorAccessRefused, "", ELOOP,
     "{file} is a symbolic link that telvorin does not follow: it follows only a link of yours "
     "to a regular file of yours; nothing was changed: remove the link and run again."},
    {OwnStop::runTimeError, kErrorFileAlreadyOpen, "", kAny,
     "{file} lead to one file, and telvorin would write one through the other; nothing was "
     "changed: remove the link and run again."},
    {OwnStop::runTimeError, kErrorAccessRefused, "", EISDIR,
     "{file}: {reason}; move it out of the way and run again."},
    {OwnStop::runTimeError, kErrorAccessRefused, "", 0,
     "{file} is not a regular file: move it out of the way and run again."},
    {OwnStop::runTimeError, kErrorAccessRefused, "", kAny,
     "{file}: {reason}; check the permissions of the file and of this directory."},
    {OwnStop::runTimeError, kErrorFileNotFound, "", kAny,
     "{file}: {reason}; it was there when the run started: run again."},
    {OwnStop::runTimeError, kErrorIllegalFunctionCall, "TELVORIN.DAT", 0,
     "the text files hold no entry, so there is nothing to pack; nothing was changed: "
     "put the entries back and run the update again."},
    {OwnStop::runTimeError, kErrorIllegalFunctionCall, "", 0,
     "the block file TELVORIN.DAT is damaged: a block lacks the mark that ends its texts; put "
     "back a good copy of TELVORIN.DAT and run again."},
    {OwnStop::runTimeError, kErrorIllegalFunctionCall, "", kAny,
     "{file}: {reason}; the system refused to rename it or give it a second name: check the "
     "permissions of its directory and run again."},
    // Numbers of the command tail and of the code fields of text lines: the
    // index has rows of its own above.
    {OwnStop::runTimeError, kErrorOverflow, "", kAny,
     "a number is too large for its field: a prefix of the command line or a code field of a "
     "text file; mend it and run again."},
    {OwnStop::runTimeError, kErrorTypeMismatch, "", kAny,
     "a number does not fit the % or & after it: a prefix of the command line or a code field "
     "of a text file; mend it and run again."},
    {OwnStop::runTimeError, kErrorDeviceIo, "", kAny,
     "{file}: {reason}; the device failed, or the directory could not be read: check the disk "
     "and run again."},
    // Found by the program itself: a symbolic link's target past what a path can hold.
    {OwnStop::runTimeError, kErrorBadFileName, "", 0,
     "a symbolic link among telvorin's files leads to a path too long to use; make it lead to "
     "a shorter path and run again."},
    {OwnStop::runTimeError, kErrorBadFileName, "", kAny,
     "{file}: {reason}; give it, or the target of its symbolic link, a shorter plain name and "
     "run again."},
    {OwnStop::runTimeError, kErrorTooManyFiles, "", kAny,
     "{file}: {reason}; no file handle is left: close other programs, or raise the limit "
     "(ulimit -n), and run again."},
    {OwnStop::runTimeError, kErrorRenameAcrossDisks, "", kAny,
     "{file}: {reason}; nothing was changed: the update needs TELVORIN.DAT on the file system of "
     "this directory, so move it here in place of its symbolic link and run again."},
    {OwnStop::runTimeError, kErrorPathNotFound, "", kAny,
     "{file}: {reason}; a directory on its path is missing: mend the symbolic link that leads "
     "there and run again."},
    {OwnStop::runTimeError, kErrorBadFileNumber, "", kAny, kMisusedFile},
    {OwnStop::runTimeError, kErrorBadFileMode, "", kAny, kMisusedFile},
    {OwnStop::runTimeError, kErrorBadRecordNumber, "", kAny, kMisusedFile},
    {OwnStop::runTimeError, kInternalError, "", kAny,
     "an internal error stopped the run: please report it with the line above."},
    {OwnStop::runTimeError, kAny, "", kAny,
     "error {number} stopped the run: see ERRORS in telvorin(1)."},
    {OwnStop::storeShrunk, kAny, "", kAny,
     "TELVORIN.DAT has {after} of its {before} blocks left after the update from {file} "
     "({went} went); the store before it is in {kept}."},
    {OwnStop::prefixShrunk, kAny, "", kAny,
     "{file} held {after} of the {before} entries of prefix {prefix}, and the update left that "
     "many ({went} went); the store before it is in {kept}."},
    {OwnStop::codeTakenAsPrefix, kAny, "", kAny,
     "{code} is taken as the prefix {prefix} (the last three characters of an item) and "
     "exported into {file}; to look the code up, run telvorin --find {code}."},
    {OwnStop::codeNamesNoPrefix, kAny, "", kAny,
     "{code} is taken as the prefix {prefix} (the last three characters of an item), which is "
     "none, so nothing is exported for it; to look the code up, run telvorin --find {code}."},
};

// All the conditions must hold at once. The test of the stop comes first because the rows for the
// program's own stops have kAny in every other column and would otherwise fit every error.
bool fitsError(const PlainRow& row, const RunTimeError& error) {
  return row.stop == OwnStop::runTimeError && (row.number == kAny || row.number == error.number) &&
         (row.fileName.empty() || row.fileName == error.fileName) &&
         (row.systemError == kAny || row.systemError == error.systemError);
}

// Keeps a sentence whole when no name is known: "the disk is full (writing a file)".
std::string fileOrAny(std::string_view fileName) {
  return fileName.empty() ? std::string("a file") : std::string(fileName);
}

// Gives the first row of the stop, which is enough for a stop with a single row. runTimeError has
// many, so an error has to go through plainErrorLine. The view returned points into the constant
// table and stays valid.
std::string_view textFor(OwnStop stop) {
  for (const PlainRow& row : kRows) {
    if (row.stop == stop) return row.text;
  }
  // Reached only for a stop without a row; the caller's line then holds the program's name and
  // nothing more.
  return {};
}

}  // namespace

// Replaces every occurrence, as some rows name {file} two or three times. A mark that is not in
// the text changes nothing, so callers may fill in more marks than a row uses. The mark must not
// be empty, since an empty one is found everywhere and the loop would not end.
void fillIn(std::string& text, std::string_view mark, std::string_view value) {
  // The search goes on behind the value just put in. A value that itself holds the mark is
  // therefore not replaced again, which could go on without end.
  for (size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
}

// The one place that adds the name and the line feed, so the texts of the table carry neither.
std::string plainLineOf(std::string_view text) {
  return std::string(kProgramName) + std::string(text) + "\n";
}

// The unit is part of the value, so the rows write {bytes} alone: 1 gives "1 byte", 0 gives "0
// bytes" and 100 gives "100 bytes".
std::string bytesOf(int32_t count) {
  return count == 1 ? std::string("1 byte") : std::to_string(count) + " bytes";
}

// Takes the first row that fits and then fills in its marks. An overflow in TELVORIN.CTR gets the
// advice to remove the index; the same number with another file name passes that row by and gets
// the one about a number too large for its field.
std::string plainErrorLine(const RunTimeError& error) {
  std::string text;
  for (const PlainRow& row : kRows) {
    if (fitsError(row, error)) {
      text = row.text;
      // Without this the search would run on to the row that takes any error, and each message
      // would end up as the general one.
      break;
    }
  }
  fillIn(text, "{file}", fileOrAny(error.fileName));
  // An errno of 0 means that the system gave no reason, so systemReason is not asked and fixed
  // words stand in.
  fillIn(text, "{reason}",
         error.systemError != 0 ? systemReason(error.systemError) : "no reason given");
  fillIn(text, "{number}", std::to_string(error.number));
  return plainLineOf(text);
}

// Built from what is true at the time: each part is added only when its field says so, and the
// last sentence depends on whether text files are left to be read in again. The table is not used
// here, as its advice is written for a store that did not change.
std::string plainUpdatedStoreLine(const RunTimeError& error, std::string_view textFilesLeft,
                                  const UpdatedStoreFiles& files) {
  std::string text =
      "TELVORIN.DAT was updated, then error " + std::to_string(error.number) + " stopped the run";
  // The system's words are shown only together with a file name; without one, the error number has
  // to do.
  if (!error.fileName.empty()) {
    text += " (" + error.fileName;
    if (error.systemError != 0) text += ": " + systemReason(error.systemError);
    text += ")";
  }
  if (!files.oldStoreKeptAs.empty()) text += "; the store before it is in " + files.oldStoreKeptAs;
  // Follows the name of the kept store directly, so that the brackets read as a remark on it.
  if (files.backupToKeep) text += " (mv TELVORIN.BAK TELVORIN.OLD keeps it as a generation)";
  if (files.indexMissing) text += "; the next run builds TELVORIN.CTR from the blocks";
  if (textFilesLeft.empty()) return plainLineOf(text + "; no text file read into it is left.");
  // The list is put right after the colon, so textFilesLeft has to bring a blank before its first
  // name.
  return plainLineOf(
      text + "; these text files, read into it, are still there:" + std::string(textFilesLeft) +
      "; once the cause is mended, telvorin update reads them in again and removes them.");
}

// For stops whose text needs no more than a file, one count and a second name. Rows with other
// marks, such as {columns}, {finding} or {before}, have functions of their own below; through this
// one their marks would be shown as they stand.
std::string plainStopLine(OwnStop stop, std::string_view fileName, int32_t count,
                          std::string_view keptAs) {
  std::string text(textFor(stop));
  fillIn(text, "{file}", fileOrAny(fileName));
  // One count serves two marks, and the text of the row settles which is meant: for partBlockRead
  // a count of 100 is shown as "a part block of 100 bytes".
  fillIn(text, "{line}", std::to_string(count));
  fillIn(text, "{bytes}", bytesOf(count));
  fillIn(text, "{kept}", keptAs);
  return plainLineOf(text);
}

// Apart from plainStopLine because it has two numbers to fill in; the least size, 40 by 8, is
// written out in the row itself.
std::string plainTerminalSizeLine(int columns, int rows) {
  std::string text(textFor(OwnStop::terminalTooSmall));
  fillIn(text, "{columns}", std::to_string(columns));
  fillIn(text, "{rows}", std::to_string(rows));
  return plainLineOf(text);
}

// The length chooses between two texts. Other than 0, it is shown as the length that is no whole
// number of blocks, such as 5000 bytes; 0 means that the length is not the trouble, and finding
// says what is.
std::string plainNotBlockFileLine(std::string_view fileName, int32_t length,
                                  std::string_view finding) {
  std::string text(textFor(length != 0 ? OwnStop::diffPartBlock : OwnStop::diffBadBlock));
  fillIn(text, "{file}", fileName);
  // The text for a bad block has no {bytes}, so the 0 that chose it is not shown; likewise the
  // text for a part block leaves finding out.
  fillIn(text, "{bytes}", bytesOf(length));
  fillIn(text, "{finding}", finding);
  return plainLineOf(text);
}

// Writes a code with as many digits as it has bytes: 0xB1 as "0xB1", 0x879A as "0x879A".
std::string shiftJisCodeName(uint16_t code) {
  // The longest name takes six characters and the ending zero, seven of the eight bytes.
  char name[8];
  std::snprintf(name, sizeof name, code > 0xFF ? "0x%04X" : "0x%02X", code);
  return name;
}

// Serves the whole store and a single prefix alike. The row for storeShrunk has no {prefix}, so
// the prefix given with it is not shown.
std::string plainShrunkLine(OwnStop stop, std::string_view fileName, int16_t prefix, int32_t before,
                            int32_t after, std::string_view keptAs) {
  std::string text(textFor(stop));
  fillIn(text, "{file}", fileName);
  // Written without leading zeros: prefix 45 is shown as 45, unlike the characters that
  // plainCodeItemLine takes from the code itself.
  fillIn(text, "{prefix}", std::to_string(prefix));
  fillIn(text, "{before}", std::to_string(before));
  fillIn(text, "{after}", std::to_string(after));
  // Expects a loss, with after below before: 1000 entries before and 400 after give "600 went".
  fillIn(text, "{went}", std::to_string(before - after));
  fillIn(text, "{kept}", keptAs);
  return plainLineOf(text);
}

// Tells the user how an item that looks like a whole code was read; k is the prefix number it led
// to, and 0 means none.
std::string plainCodeItemLine(std::string_view code, int16_t k) {
  std::string text(textFor(k == 0 ? OwnStop::codeNamesNoPrefix : OwnStop::codeTakenAsPrefix));
  // The text for k of 0 names no file, so no file name is made for it.
  fillIn(text, "{file}", k == 0 ? std::string() : prefixFileName(k));
  // Takes the characters from the end of the code, so that zeros in front are kept: 565-0871 gives
  // 871. The code must have at least kPrefixDigits characters; with fewer the subtraction wraps
  // round and substr throws.
  fillIn(text, "{prefix}", code.substr(code.size() - kPrefixDigits));
  // Filled in last, so that nothing inside the code itself is taken for one of the other marks.
  fillIn(text, "{code}", code);
  return plainLineOf(text);
}

}  // namespace telvorin
