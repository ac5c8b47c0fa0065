// Text export: entries of chosen prefixes as editable text lines,
//
//   "565-0871,text" CR LF     prefix, "-", suffix, ",", text as stored
//   "007     ,text" CR LF     an entry without suffix
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/block_format.h"
#include "store/block_store.h"
#include "store/own_files.h"
#include "store/progress.h"
#include "store/text_line.h"

namespace telvorin {

// An entry's text line gives it back as it is stored when the code field
// shows its suffix word (four digits, or none for 0) and its text holds none
// of the bytes that end a line or the data of a text file.
inline bool showsSuffixWord(uint16_t suffixWord) {
  constexpr uint16_t kHighestSuffix = 9999;
  return suffixWord == 0 || complementSuffix(suffixWord) <= kHighestSuffix;
}
inline constexpr std::string_view kLineEndingBytes = "\r\n\x1a";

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
inline uint64_t codeFieldWithoutSuffix(int16_t k) {
  const std::array<uint8_t, kCodeFieldWidth> field = codeFieldOf({k, 0});
  uint64_t word;
  std::memcpy(&word, field.data(), sizeof word);
  return word;
}
// The suffix words of the suffixes 9999 down to 0, from this one on.
inline constexpr unsigned kLowestSuffixWord = complementSuffix(9999);
// Bytes 3 to 7 of the code field of each suffix, "-0871", as one word with
// bytes 0 to 2 zero, beside the word that keeps bytes 0 to 2: one load a
// line, at the suffix word's place from kLowestSuffixWord.
constexpr auto kSuffixFields = [] {
  constexpr uint8_t kDigit = '0';
  std::array<uint64_t, kSuffixesPerPrefix> words{};
  for (unsigned place = 0; place < words.size(); ++place) {
    const unsigned suffix = complementSuffix(kLowestSuffixWord + place);
    const std::array<uint8_t, kCodeFieldWidth> field = {
        0,
        0,
        0,
        '-',
        static_cast<uint8_t>(kDigit + suffix / 1000),
        static_cast<uint8_t>(kDigit + suffix / 100 % 10),
        static_cast<uint8_t>(kDigit + suffix / 10 % 10),
        static_cast<uint8_t>(kDigit + suffix % 10)};
    words[place] = std::bit_cast<uint64_t>(field);
  }
  return words;
}();
constexpr uint64_t kPrefixDigitBytes =
    std::bit_cast<uint64_t>(std::array<uint8_t, kCodeFieldWidth>{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0});

// putCodeField of a suffix word that no suffix of four digits gives: none,
// or what formatCodeField shows for it.
[[gnu::cold]] void putOtherSuffix(uint64_t prefixBytes, uint16_t suffixWord, uint8_t* out);

// The code field of the entry at entry and its comma at out, the 9 bytes
// before its text; codeField is that of its prefix without suffix. Gives
// the place after them.
inline uint8_t* putCodeField(const uint8_t* entry, uint64_t codeField, uint8_t* out) {
  const uint64_t prefixBytes = codeField & kPrefixDigitBytes;
  const uint16_t suffixWord = suffixWordAt(entry);
  const unsigned place = suffixWord - kLowestSuffixWord;
  if (place < kSuffixFields.size()) [[likely]] {
    const uint64_t field = prefixBytes | kSuffixFields[place];
    std::memcpy(out, &field, sizeof field);
  } else {
    putOtherSuffix(prefixBytes, suffixWord, out);
  }
  out[kCodeFieldWidth] = ',';
  return out + kCodeFieldWidth + 1;
}

// The next run of the walk; false after the last. An entry whose text runs
// to the end of its block (a block without terminator) raises 5, once the
// entries before it have been given.
bool nextStoredRun(const BlockStore& store, Progress& progress, PrefixWalk& walk, StoredRun& run);
// Writes the text lines of the run's entries, of prefix k, to file #2.
void writeRunLines(const StoredRun& run, int16_t k);
// Writes the text lines of every entry of prefix k in file #1 to file #2.
void exportPrefix(const BlockStore& store, Progress& progress, int16_t k);
// Every prefix 1 to 999 into TELVORIN.TXT (left open as file #2).
void exportAll(const BlockStore& store, Progress& progress);
// The prefix the next item of a comma-separated selection names, taken off
// rest; 0 where it names none (it is skipped).
int16_t takeListedPrefix(std::string_view& rest);
// An item of a selection in the form of a whole code (565-0871, 5650871),
// likely meant as a code to look up, which the export takes by its last
// three characters as any item: the code without the blanks before it, and
// the prefix it is taken as (0: none, for a code ending in 000).
struct CodeItem {
  std::string code;
  int16_t k;
};
std::vector<CodeItem> codeItemsOf(std::string_view selection);
// Each item of the comma-separated selection into its own prefix text file.
void exportList(const BlockStore& store, Progress& progress, std::string_view selection);

}  // namespace telvorin
