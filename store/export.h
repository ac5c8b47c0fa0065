// Text export: entries of chosen prefixes as editable text lines,
//
//   "565-0871,text" CR LF     prefix, "-", suffix, ",", text as stored
//   "007     ,text" CR LF     an entry without suffix
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/progress.h"
#include "store/block_store.h"

namespace telvorin {

// The encoding of the text files an export writes.
enum class TextForm : uint8_t {
  shiftJis,  // as stored, CR LF line ends
  utf8,      // LF line ends, no byte order mark
};

enum class ExportFault : uint8_t {
  none,
  noConverter,    // the system lacks a converter between CP932 and UTF-8
  notShiftJis,    // an entry's text holds bytes that are no CP932 character
  changedByUtf8,  // an entry's text holds a character UTF-8 gives back as another code
  // A file with characters of two UTF-8 bytes only, such as Greek: the
  // update would take it for Shift-JIS.
  readAsShiftJis,
};

// Why a UTF-8 export wrote nothing: the first entry or file found, and the
// number of entries in all that cannot go into UTF-8.
struct ExportRefusal {
  ExportFault fault = ExportFault::none;
  std::string fileName = {};
  int32_t lineNumber = 0;      // from 1
  std::string codeField = {};  // of the entry: "565-0871"
  int32_t column = 0;          // of the character in the line, from 1
  uint16_t code = 0;           // its bytes, the lead byte high
  uint16_t backAs = 0;         // what UTF-8 gives back for it
  int32_t entries = 0;
};

// "TELVORIN." and the prefix as three digits: TELVORIN.007.
std::string prefixFileName(int16_t prefix);

// The walk over the entries of prefix k in file #1, from the last block
// whose first prefix is below k while a block may hold entries of k,
// showing the number of each block it reads. Nothing else reads file #1
// while it goes on.
struct PrefixWalk {
  int16_t k = 0;
  int block = 0;  // the block read last, 0 before the first
  // That block's bytes and walk, good while the walk goes on.
  const uint8_t* bytes = nullptr;
  const BlockWalk* blockWalk = nullptr;
  size_t run = 0;  // the run of that block's walk to look at next
  // The entry after the last run given has lost its block's terminator.
  bool lostTerminator = false;
  bool ended = false;
};

// Consecutive entries of the walk's prefix in one block, as the block file
// stores them: entry i begins at block + marks[i], and its text ends at
// block + marks[i + 1]. Good until the walk goes on.
struct StoredRun {
  const uint8_t* block = nullptr;
  const uint16_t* marks = nullptr;
  size_t count = 0;
};

// The code field of an entry of k without suffix, "565     ", as one word.
uint64_t codeFieldWithoutSuffix(int16_t k);
// The code field of the entry at entry, of prefix k, and its comma at out:
// the 9 bytes before the text. Gives the place after them.
uint8_t* putCodeField(const uint8_t* entry, uint64_t codeField, uint8_t* out);

// The next run of the walk; false after the last. An entry whose text runs
// to the end of its block (a block without terminator) raises 5, once the
// entries before it have been given.
bool nextStoredRun(const BlockStore& store, Progress& progress, PrefixWalk& walk, StoredRun& run);
// Writes the text lines of the run's entries, of prefix k, to file #2.
void writeRunLines(const StoredRun& run, int16_t k);
// Writes the text lines of every entry of prefix k in file #1 to file #2.
void exportPrefix(const BlockStore& store, Progress& progress, int16_t k);
// Every prefix 1 to 999 into TELVORIN.TXT (left open as file #2).
// In UTF-8 an export writes LF line ends; it is refused where a text would
// not come back as it is stored (utf8_export.h), and then writes nothing.
ExportRefusal exportAll(const BlockStore& store, Progress& progress,
                        TextForm form = TextForm::shiftJis);
// Each item of the comma-separated selection into its own prefix text file.
ExportRefusal exportList(const BlockStore& store, Progress& progress, std::string_view selection,
                         TextForm form = TextForm::shiftJis);

}  // namespace telvorin
