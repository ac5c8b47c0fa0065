#include "services/run_time_error.h"

#include <cstdio>
#include <string_view>

namespace telvorin {

namespace {

// FNV-1a of the source file's base name, folded to 16 bits: stable across
// builds and checkouts, so a reported address names the same file everywhere.
uint16_t fileCode(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (const char c : path) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

void raiseError(int number, Where where) {
  throw RunTimeError{number, where};
}

void raiseFileError(int number, std::string_view fileName, Where where, int systemError) {
  throw RunTimeError{number, where, std::string(fileName), systemError};
}

std::string formatLocation(const Where& where) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", fileCode(where.file_name()),
                static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

}  // namespace telvorin
