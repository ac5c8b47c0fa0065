/*
 * Words the refusals of the import and apply commands and makes the checks behind some of them.
 * refusalBeforeReading looks at the paths and the directory before a file is opened;
 * postalFileFault judges a file from what its reader recorded, and hands a faulty row to
 * postalFaultText. These return a bare sentence, or an empty string for no objection, and
 * postalRefusedLine puts the command in front and the line feed behind. Nothing here prints or
 * changes a file.
 */
#include "driver/postal_lines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "services/locale_charset.h"
#include "services/shift_jis.h"
#include "services/system.h"
#include "services/utf8_form.h"
#include "store/block_format.h"
#include "store/block_store.h"
#include "store/export.h"
#include "store/text_line.h"

namespace telvorin {

namespace {

std::string rowOf(std::string_view file, const PostalFault& fault) {
  return "row " + std::to_string(fault.row) + " of " + std::string(file);
}

// Builds on rowOf: field 3 in row 12 gives "field 3 of row 12 of" and the file name.
std::string fieldOf(std::string_view file, const PostalFault& fault) {
  return "field " + std::to_string(fault.field) + " of " + rowOf(file, fault);
}

std::string characterName(char32_t character) {
  // Room enough for "U+", the eight digits a 32-bit value can need, and the closing zero. Shorter
  // values are padded to four digits: 0xA5 becomes U+00A5.
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  return name;
}

}  // namespace

// The line promises that nothing was written, so it fits only a refusal made before the first
// write.
std::string postalRefusedLine(std::string_view command, std::string_view what) {
  return "telvorin: " + std::string(command) +
         " refused, nothing was written: " + std::string(what) + "\n";
}

std::string postalFaultText(std::string_view file, PostalKind kind, const PostalFault& fault) {
  // Used only by the two faults that point at a single character.
  const std::string column = " at column " + std::to_string(fault.column);
  switch (fault.fault) {
    case RowFault::unknownKind:
      return std::string(file) + " is none of Japan Post's files KEN_ALL.CSV, utf_ken_all.csv " +
             "and JIGYOSYO.CSV: its first row is no row of theirs (unzip -p takes one out of its "
             "zip).";
    case RowFault::fieldCount:
      return rowOf(file, fault) + " has " + countOf(fault.count, "field", "fields") + ", not " +
             std::to_string(fieldCountOf(kind)) + " as the rows before it.";
    case RowFault::quoting:
      return fieldOf(file, fault) + " has a quote inside it.";
    case RowFault::code:
      return fieldOf(file, fault) + ", \"" + showLineBytes(fault.shown) +
             "\", is not a postal code of seven digits.";
    case RowFault::notUtf8:
      return fieldOf(file, fault) + " is not UTF-8, as the rows before it are.";
    case RowFault::noCp932Form:
      return fieldOf(file, fault) + " has " + characterName(fault.character) + column +
             ", a character with no Shift-JIS form.";
    case RowFault::notShiftJis:
      return fieldOf(file, fault) + " has " + fault.shown + column +
             ", which is no Shift-JIS character of a text.";
    case RowFault::tooLong:
      return rowOf(file, fault) + " makes an entry text of " + std::to_string(fault.count) +
             " bytes, more than a block holds (" + std::to_string(kMaxEntryTextSize) + ").";
    case RowFault::noConverter:
      return std::string(file) + " is UTF-8, and this system has no converter from UTF-8 to CP932.";
    case RowFault::none:
      break;
  }
  // Reached for RowFault::none, so an empty text means no fault.
  return {};
}

std::string postalFileFault(std::string_view path, const PostalSource& source, bool fullFiles) {
  const PostalReader& reader = source.reader;
  // A row fault comes first: reading may have stopped there, so the row marks tested below may not
  // cover the whole file.
  if (reader.fault.fault != RowFault::none) return postalFaultText(path, reader.kind, reader.fault);
  // A month may delete no office: its file has no row.
  if (reader.row == 0) return fullFiles ? std::string(path) + " is empty." : std::string();
  // The field that tells full rows from changes has another number in the office file, and the
  // message must name the right one.
  const std::string markField = reader.kind == PostalKind::office ? "13" : "14";
  // Row numbers of 0 mean that no such row was seen. A deletion is tested before the lack of full
  // rows, as it lets the message name a row to look at.
  if (fullFiles && reader.firstDeletionRow != 0) {
    return std::string(path) + " is a difference file: row " +
           std::to_string(reader.firstDeletionRow) +
           " deletes a record. Apply it to the store with telvorin --apply.";
  }
  if (fullFiles && reader.firstFullRow == 0) {
    return std::string(path) + " is a difference file: no row has 0 in field " + markField +
           ". Apply it to the store with telvorin --apply.";
  }
  // One full row is enough to refuse the file for apply.
  if (!fullFiles && reader.firstFullRow != 0) {
    return std::string(path) + " is a full file: row " + std::to_string(reader.firstFullRow) +
           " has 0 in field " + markField + ". Start a store from it with telvorin --import.";
  }
  return {};
}

std::string refusalBeforeReading(const std::vector<std::string_view>& paths,
                                 const OwnFiles& names) {
  for (const std::string_view path : paths) {
    if (path == kStandardInputName) continue;
    struct stat found {};
    // Only a missing file is refused here; another failure, such as a denied permission, is passed
    // over and yields no text from this function.
    if (systemStatusAt(kCurrentDirectory, std::string(path).c_str(), &found, true) != 0 &&
        errno == ENOENT)
      return std::string(path) + ": there is no such file.";
  }
  // Each name brings its own blank in front, which is why the text below has none after "here:".
  std::string present;
  if (hasName(names, kFullTextFileName)) present += std::string(" ") + kFullTextFileName;
  for (const int16_t prefix : textFilePrefixes(names)) present += " " + prefixFileName(prefix);
  if (present.empty()) return {};
  return "text files are here:" + present +
         "; pack them with telvorin update, or remove them, first.";
}

// Only 1 takes the singular, so 0 gives "0 entries".
std::string countOf(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string inLocaleCharset(std::string_view text) {
  if (localeCharset() == LocaleCharset::eucJp) return eucJpOfCp932(text);
  // A locale that is neither EUC-JP nor UTF-8 gets the bytes unchanged.
  if (localeCharset() != LocaleCharset::utf8) return std::string(text);
  return showInUtf8(text);
}

}  // namespace telvorin
