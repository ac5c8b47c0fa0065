// Where the bytes of the program's names live. A name is looked up once: from
// then on its file is reached as a name within the descriptor of the
// directory it lives in, so that a link or a directory swapped meanwhile
// cannot send a write anywhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/run_time_error.h"
#include "services/system.h"

namespace telvorin {

struct Place {
  int directory = kCurrentDirectory;  // a descriptor the process keeps to its end
  std::string name;                   // within that directory, never a path
  bool operator==(const Place&) const = default;
};

// The place of one of the program's names in the current directory: the
// name itself, or where a symbolic link of that name leads. A link is
// followed only when it and its target belong to the user who runs the
// program and the target is a regular file: stricter than the kernel's
// fs.protected_symlinks, which a program that resolves links itself never
// meets. A dangling link of the runner's stands for itself. Anything else
// that is not a regular file stops the run before anything changes (75);
// the directory a followed link leads to is locked as the current one is (70).
Place placeOf(std::string_view name, Where where = Where::current());
// The place of a file a user names for the program to read: a name of the
// current directory as placeOf takes it, or a path, whose directory is
// locked as one a link leads to.
Place placeOfPath(std::string_view path, Where where = Where::current());
// A name of the current directory as it stands, link or not.
inline Place currentPlace(std::string_view name) {
  return {kCurrentDirectory, std::string(name)};
}
// The place beside another: the same directory, the name followed by suffix.
Place besidePlace(const Place& place, std::string_view suffix);

// Stops the run (55) when two of the names, among those present, lead to one
// file: a write to one would replace the other.
void refuseSharedFiles(const std::vector<std::string>& names, Where where = Where::current());

}  // namespace telvorin
