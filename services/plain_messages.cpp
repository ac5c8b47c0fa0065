/*
 * Turns a stop of the run into one line of plain English for the user. Run-time errors and the
 * program's own stops share the table kRows: plainErrorLine takes the first row that fits the
 * error, plainStopLine the row of its stop, and both then fill in the marks. plainUpdatedStoreLine
 * builds its text without the table, for errors that come after TELVORIN.DAT was updated.
 */
#include "services/plain_messages.h"

#include <cerrno>

#include "services/system.h"

namespace telvorin {

namespace {

// Cannot be 0, because a systemError of 0 has a meaning of its own in the rows.
constexpr int kAny = -1;
constexpr std::string_view kProgramName = "telvorin: ";

// A row fits a stop, or a run-time error by its number, the file it came
// from (empty: any) and the system's errno (0: found by the program itself).
// The first row that fits gives the line; in the text, {file}, {reason} (the
// system's words for the errno), {line}, {number} and {kept} (the other name
// of a file kept) are filled in.
struct PlainRow {
  OwnStop stop;
  int number;
  std::string_view fileName;
  int systemError;
  std::string_view text;
};

// Shared by the rows for 62, 6 and 13 on TELVORIN.CTR, which all call for the same remedy.
constexpr std::string_view kDamagedIndex =
    "the index file TELVORIN.CTR is damaged: remove TELVORIN.CTR and the next run rebuilds it.";

// The order decides, so a narrow row must stand before a wider one of the same number. For 75,
// EISDIR and 0 have their own rows, and EACCES falls through to the one about permissions. Number
// 5 has a row only for TELVORIN.DAT with errno 0; a 5 with EACCES reaches the last row, which fits
// every run-time error and so must stay last.
constexpr PlainRow kRows[] = {
    {OwnStop::missingBlockFile, kAny, "", kAny,
     "no TELVORIN.DAT here: run telvorin in the directory that holds it."},
    {OwnStop::prefixOutOfRange, kAny, "", kAny,
     "update refused, nothing was changed: line {line} of {file} has a prefix outside 1 to 999; "
     "mend the line and run the update again."},
    {OwnStop::prefixOutOfOrder, kAny, "", kAny,
     "update refused, nothing was changed: line {line} of {file} has a prefix below the one of "
     "the line before; mend the line and run the update again."},
    {OwnStop::lineTooLong, kAny, "", kAny,
     "update refused, nothing was changed: line {line} of {file} has a text longer than 4090 "
     "bytes; mend the line and run the update again."},
    {OwnStop::changedWhileRead, kAny, "", kAny,
     "update refused, nothing was changed: {file} changed while it was read; run the update "
     "again once it is saved."},
    {OwnStop::keptAfterRead, kAny, "", kAny,
     "{file} was kept, not deleted: it changed after it was read."},
    {OwnStop::keptAside, kAny, "", kAny,
     "{file} was kept as {kept}, not deleted: it changed after it was read, and a new {file} "
     "took its name meanwhile; merge the two into {file}."},

    {OwnStop::runTimeError, 58, "TELVORIN.BAK", kAny,
     "an earlier update did not finish and left TELVORIN.BAK behind; nothing was changed: "
     "see RECOVERY in telvorin(1)."},
    {OwnStop::runTimeError, 62, "TELVORIN.CTR", kAny, kDamagedIndex},
    {OwnStop::runTimeError, 6, "TELVORIN.CTR", kAny, kDamagedIndex},
    {OwnStop::runTimeError, 13, "TELVORIN.CTR", kAny, kDamagedIndex},
    {OwnStop::runTimeError, 61, "", kAny,
     "the disk is full (writing {file}); nothing was changed: make room and run again."},
    {OwnStop::runTimeError, 70, "", EROFS, "{file}: {reason}; telvorin must write here."},
    {OwnStop::runTimeError, 70, "", ETXTBSY, "{file}: {reason}; run again when it is free."},
    {OwnStop::runTimeError, 70, "", kAny,
     "another telvorin is working in this directory: wait until it ends, then run again."},
    {OwnStop::runTimeError, 75, "", EISDIR,
     "{file}: {reason}; move it out of the way and run again."},
    {OwnStop::runTimeError, 75, "", 0,
     "{file} is not a regular file: move it out of the way and run again."},
    {OwnStop::runTimeError, 75, "", kAny,
     "{file}: {reason}; check the permissions of the file and of this directory."},
    {OwnStop::runTimeError, 53, "", kAny,
     "{file}: {reason}; it was there when the run started: run again."},
    {OwnStop::runTimeError, 5, "TELVORIN.DAT", 0,
     "the text files hold no entry, so there is nothing to pack; nothing was changed: "
     "put the entries back and run the update again."},
    {OwnStop::runTimeError, kInternalError, "", kAny,
     "an internal error stopped the run: please report it with the line above."},
    {OwnStop::runTimeError, kAny, "", kAny,
     "error {number} stopped the run: see ERRORS in telvorin(1)."},
};

// The stop is compared too, because the rows of the program's own stops hold kAny and an empty
// name and would otherwise fit every error.
bool fitsError(const PlainRow& row, const RunTimeError& error) {
  return row.stop == OwnStop::runTimeError && (row.number == kAny || row.number == error.number) &&
         (row.fileName.empty() || row.fileName == error.fileName) &&
         (row.systemError == kAny || row.systemError == error.systemError);
}

// Replaces each occurrence, as the text for keptAside has {file} three times. The search goes on
// behind the inserted value, so a value that contains the mark itself cannot keep the loop
// running.
void fillIn(std::string& text, std::string_view mark, std::string_view value) {
  for (size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
}

std::string lineOf(std::string text) {
  return std::string(kProgramName) + text + "\n";
}

// Keeps the sentence whole when no file is known: "the disk is full (writing a file)".
std::string fileOrAny(std::string_view fileName) {
  return fileName.empty() ? std::string("a file") : std::string(fileName);
}

// Meant for stops that have a single row. runTimeError has many, and this would return the first
// of them whatever the error, so those go through fitsError instead.
std::string_view textFor(OwnStop stop) {
  for (const PlainRow& row : kRows) {
    if (row.stop == stop) return row.text;
  }
  return {};
}

}  // namespace

std::string plainErrorLine(const RunTimeError& error) {
  std::string text;
  for (const PlainRow& row : kRows) {
    if (fitsError(row, error)) {
      text = row.text;
      break;
    }
  }
  fillIn(text, "{file}", fileOrAny(error.fileName));
  // An error found by the program itself has no words from the system; a 53 with errno 0, for
  // example, reads "no reason given".
  fillIn(text, "{reason}",
         error.systemError != 0 ? systemReason(error.systemError) : "no reason given");
  fillIn(text, "{number}", std::to_string(error.number));
  return lineOf(text);
}

std::string plainUpdatedStoreLine(const RunTimeError& error, std::string_view textFilesLeft) {
  std::string text =
      "TELVORIN.DAT was updated, then error " + std::to_string(error.number) + " stopped the run";
  if (!error.fileName.empty()) {
    // With a file and an errno the brackets hold the name, a colon and the system's words; with
    // errno 0 just the name; without a file there are no brackets.
    text += " (" + error.fileName;
    if (error.systemError != 0) text += ": " + systemReason(error.systemError);
    text += ")";
  }
  if (textFilesLeft.empty()) return lineOf(text + "; no text file read into it is left.");
  // The list is appended straight after the colon, so textFilesLeft has to bring its own leading
  // blank.
  return lineOf(
      text + "; these text files, read into it, are still there:" + std::string(textFilesLeft) +
      "; once the cause is mended, telvorin update reads them in again and removes them.");
}

std::string plainStopLine(OwnStop stop, std::string_view fileName, int32_t lineNumber,
                          std::string_view keptAs) {
  std::string text(textFor(stop));
  // All three values are filled in for every stop; one whose mark the text lacks changes nothing.
  fillIn(text, "{file}", fileOrAny(fileName));
  fillIn(text, "{line}", std::to_string(lineNumber));
  fillIn(text, "{kept}", keptAs);
  return lineOf(text);
}

}  // namespace telvorin
