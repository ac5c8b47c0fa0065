#include "store/own_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "services/system.h"

namespace telvorin {

namespace {

// The program's files are "TELVORIN" with an extension of up to three
// characters. Longer names (editor backups, "TELVORIN.TXT.new" and the like)
// are never listed: their first 12 bytes would pass for a file that is not
// there. Case stays as the file system keeps it.
constexpr std::string_view kBaseName = "TELVORIN";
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
  if (name.size() != kNameLength || !name.starts_with("TELVORIN.")) return false;
  const std::string_view extension = name.substr(kBaseName.size() + 1);
  for (const std::string_view own : {"DAT", "CTR", "TXT", "BAK"})
    if (extension == own) return true;
  return std::all_of(extension.begin(), extension.end(),
                     [](char c) { return c >= '0' && c <= '9'; }) &&
         extension != "000";
}

std::string_view nameAt(const NameTable& table, int index) {
  const auto& slot = table.slots[index];
  return {slot.data(), strnlen(slot.data(), slot.size())};
}

void scanDirectory(NameTable& table, Where where) {
  std::vector<std::string> names;
  if (listRegularFiles(names) != 0) raiseSystemError(SystemCall::directory, errno, where);
  // Where more names match than the table holds, the program's own files go
  // first, so that no file of the user's is taken for absent because of
  // strangers; each group keeps directory order.
  std::stable_partition(names.begin(), names.end(), isOwnFileName);
  int count = 0;
  for (const std::string& name : names) {
    if (count == kNameSlots) break;
    if (isProgramName(name)) table.slots[count++] = slotFor(name);
  }
  table.lastIndex = static_cast<int16_t>(count - 1);
}

bool hasName(const NameTable& table, std::string_view name) {
  if (name.size() > static_cast<size_t>(kNameLength)) return false;
  const std::array<char, kNameLength> key = slotFor(name);
  const int last = std::min<int>(table.lastIndex, kNameSlots - 1);
  for (int index = 0; index <= last; ++index)
    if (table.slots[index] == key) return true;
  return false;
}

}  // namespace telvorin
