// A text file of the user's (TELVORIN.TXT or a prefix text file), read once
// from start to end by the update's rules, one entry at a time:
// - No line in UTF-16 or with a NUL byte, and no line read as Shift-JIS in
//   EUC-JP or with vim's latin1 mark (store/encoding_marks.h).
// - Shift-JIS, or UTF-8 as Linux editors write it, decided by its lines
//   (services/utf8_text.h); a UTF-8 line is converted to Shift-JIS. A line
//   that could be either waits, copied, until a later line decides.
// - Each line in the form of an entry (readUserLine); in a prefix text file,
//   of that prefix.
// - The file the same at the end of the reading as at its start: a file
//   saved meanwhile may hold half of each version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/files.h"
#include "services/text.h"
#include "services/utf8_text.h"
#include "store/line_scanner.h"
#include "store/update_refusal.h"

namespace telvorin {

// A text file of the user's as it was when its lines were read.
struct ReadTextFile {
  std::string name;
  FileIdentity identity;
  uint64_t hash = 0;  // of all its bytes (hashOfAllBytes)
};

struct DeferredLine {
  int32_t lineNumber = 0;
  std::string bytes;
};

struct UserTextReader {
  std::string name;
  int16_t filePrefix = 0;  // 0 for TELVORIN.TXT
  FileIdentity opened;
  EncodingTally tally;
  int32_t lineNumber = 0;  // of the last line read from the file
  bool atEnd = false;
  std::vector<DeferredLine> deferred;
  size_t nextDeferred = 0;
  LineScanner scanner;
  Text spill;
  std::string converted;
  UpdateRefusal refusal;  // of a refused file
};

// An entry of the file; its text is good until the next read.
struct UserEntry {
  EntryWords words;
  std::string_view text;
  int32_t lineNumber = 0;
};

enum class ReadStep { entry, end, refused };

// Opens the file as #2 (kTextFileNumber); filePrefix 0 for TELVORIN.TXT.
void openUserTextFile(UserTextReader& reader, const std::string& name, int16_t filePrefix);
// The next entry; at a line the update cannot take, refused with the
// refusal noted. After the end the file is closed: the file read, or none
// (refused) when it changed while it was read.
ReadStep readUserEntry(UserTextReader& reader, UserEntry& entry);
std::optional<ReadTextFile> finishUserTextFile(UserTextReader& reader);
// Closes what the reader holds, after a refusal too.
void closeUserTextFile(UserTextReader& reader);

}  // namespace telvorin
