// The entries of Japan Post's full files, gathered as they are read and
// written to TELVORIN.TXT by code; entries of one code keep the order in
// which they came. KEN_ALL is in the order of local-government codes, not
// of postal codes, so all of them are held until the last: as texts packed
// in fixed pieces, never moved once placed, with one word each to sort.
// Pieces and words lie in huge pages (services/huge_block): every page of
// them is written once, and a fault for each 4 KB page took a tenth of the
// import.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/huge_block.h"
#include "store/text_line.h"

namespace telvorin {

struct ImportedEntries {
  // Each text after its size in two bytes.
  std::vector<HugeBlock> pieces;
  size_t used = 0;  // bytes of the last piece
  // Of uint64_t: for each entry its code above where its text lies (its
  // piece above its place in it), in the order added, which is the order of
  // those places too.
  HugeBlock order;
  size_t count = 0;
};

void addImportedEntry(ImportedEntries& entries, int32_t code, std::string_view text);
// Adds an entry of the code whose text, of size bytes, the caller puts at
// the place given.
char* addImportedEntryRoom(ImportedEntries& entries, int32_t code, size_t size);
// Writes every entry as a text line ("565-0871,text") to TELVORIN.TXT, as
// file #2 (kTextFileNumber), and closes it; it takes its name with the
// commit of pending files.
void writeImportedEntries(ImportedEntries& entries);

// The code field and comma of a text line: "565-0871,".
void putCodeOfEntry(int32_t code, char* field);
inline constexpr size_t kCodeOfEntrySize = kCodeFieldWidth + 1;

}  // namespace telvorin
