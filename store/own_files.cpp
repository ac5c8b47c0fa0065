#include "store/own_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/system.h"
#include "store/block_store.h"

namespace telvorin {

namespace {

// The program's files are "TELVORIN" with an extension of up to three
// characters. Longer names (editor backups, "TELVORIN.TXT.new" and the like)
// are never listed: their first 12 bytes would pass for a file that is not
// there. Case stays as the file system keeps it.
constexpr std::string_view kBaseName = kOwnStem.substr(0, kOwnStem.size() - 1);
constexpr size_t kMaxExtension = 3;

bool isProgramName(std::string_view name) {
  if (!name.starts_with(kBaseName)) return false;
  std::string_view rest = name.substr(kBaseName.size());
  if (rest.empty()) return true;
  if (rest[0] != '.') return false;
  rest.remove_prefix(1);
  return rest.size() <= kMaxExtension && rest.find('.') == std::string_view::npos;
}

// A 12-byte name fills the slot; a shorter one is followed by NULs.
std::array<char, kNameLength> slotFor(std::string_view name) {
  std::array<char, kNameLength> slot{};
  std::copy_n(name.data(), std::min(name.size(), slot.size()), slot.begin());
  return slot;
}

}  // namespace

bool isOwnFileName(std::string_view name) {
  return name == kBlockFileName || name == kIndexFileName || name == kBackupFileName ||
         isTextFileName(name);
}

bool isTextFileName(std::string_view name) {
  return name == kFullTextFileName || prefixOfFileName(name) != 0;
}

int16_t prefixOfFileName(std::string_view name) {
  if (name.size() != kNameLength || !name.starts_with(kOwnStem)) return 0;
  int prefix = 0;
  for (const char c : name.substr(kOwnStem.size())) {
    if (c < '0' || c > '9') return 0;
    prefix = prefix * 10 + (c - '0');
  }
  return static_cast<int16_t>(prefix);
}

// The last three digits of the prefix without its sign: the digits that
// intToText gives after its sign column, with "00" before them, taken from
// the right.
std::string prefixFileName(int16_t prefix) {
  constexpr int kShownPart = 1000;
  const int shown = std::abs(int{prefix}) % kShownPart;
  std::string name(kOwnStem.size() + 3, '0');
  kOwnStem.copy(name.data(), kOwnStem.size());
  name[name.size() - 3] = static_cast<char>('0' + shown / 100);
  name[name.size() - 2] = static_cast<char>('0' + shown / 10 % 10);
  name[name.size() - 1] = static_cast<char>('0' + shown % 10);
  return name;
}

bool nextOwnFile(OwnFileWalk& walk, std::string_view& name) {
  while (walk.index <= walk.table.lastIndex) {
    name = nameAt(walk.table, walk.index++);
    if (isOwnFileName(name)) return true;
  }
  return false;
}

std::vector<std::string> namesWithOwnStem(const OwnFiles& table,
                                          const std::vector<std::string>& unlisted) {
  std::vector<std::string> names = unlisted;
  for (int index = 0; index <= table.lastIndex; ++index) {
    const std::string_view name = nameAt(table, index);
    if (name.starts_with(kOwnStem)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int16_t> textFilePrefixes(const OwnFiles& table) {
  std::vector<int16_t> prefixes;
  OwnFileWalk walk{table};
  for (std::string_view name; nextOwnFile(walk, name);) {
    if (const int16_t prefix = prefixOfFileName(name); prefix != 0) prefixes.push_back(prefix);
  }
  std::sort(prefixes.begin(), prefixes.end());
  return prefixes;
}

std::string_view nameAt(const OwnFiles& table, int index) {
  const auto& slot = table.slots[index];
  return {slot.data(), strnlen(slot.data(), slot.size())};
}

void scanOwnFiles(OwnFiles& table, Where where) {
  std::vector<std::string> unlisted;
  scanOwnFiles(table, unlisted, where);
}

void scanOwnFiles(OwnFiles& table, std::vector<std::string>& unlisted, Where where) {
  std::vector<std::string> names;
  if (listRegularFiles(names) != 0) raiseSystemError(SystemCall::directory, errno, where);
  // Where more names match than the table holds, the program's own files go
  // first, so that no file of the user's is taken for absent because of
  // strangers; each group keeps directory order.
  std::stable_partition(names.begin(), names.end(), isOwnFileName);
  int count = 0;
  for (const std::string& name : names) {
    if (count < kNameSlots && isProgramName(name)) {
      table.slots[count++] = slotFor(name);
    } else if (name.starts_with(kOwnStem)) {
      unlisted.push_back(name);
    }
  }
  table.lastIndex = static_cast<int16_t>(count - 1);
}

bool hasName(const OwnFiles& table, std::string_view name) {
  if (name.size() > static_cast<size_t>(kNameLength)) return false;
  const std::array<char, kNameLength> key = slotFor(name);
  const int last = std::min<int>(table.lastIndex, kNameSlots - 1);
  for (int index = 0; index <= last; ++index)
    if (table.slots[index] == key) return true;
  return false;
}

bool isOwnFilePresent(std::string_view name) {
  const std::string text(name);
  struct stat status {};
  return systemStatusAt(kCurrentDirectory, text.c_str(), &status, true) == 0 &&
         S_ISREG(status.st_mode);
}

std::optional<Place> placeOfPresentOwnFile(std::string_view name) {
  std::string text(name);
  struct stat status {};
  if (systemStatusAt(kCurrentDirectory, text.c_str(), &status, false) != 0) return std::nullopt;
  if (S_ISREG(status.st_mode)) return Place{kCurrentDirectory, std::move(text)};
  if (!S_ISLNK(status.st_mode) || !isOwnFilePresent(name)) return std::nullopt;
  return placeOf(name);
}

}  // namespace telvorin
