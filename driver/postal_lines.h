// The lines of --import and --apply: why one refused (standard error, with
// "telvorin: "), and what it did (standard output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/own_files.h"
#include "store/postal_source.h"

namespace telvorin {

// What refused: "import" or "apply".
std::string postalRefusedLine(std::string_view command, std::string_view what);
// What a faulty row of the file says.
std::string postalFaultText(std::string_view file, PostalKind kind, const PostalFault& fault);
// Why a file, read to its end or to a fault, is not one the command takes;
// empty when it is. fullFiles: whether the command takes full files, or
// else difference files.
std::string postalFileFault(std::string_view path, const PostalSource& source, bool fullFiles);
// What keeps the command from reading the files: one that is not there
// (standard input always is), or the user's text files here, which it
// would replace; empty when nothing does.
std::string refusalBeforeReading(const std::vector<std::string_view>& paths, const OwnFiles& names);
// "1 entry", "2 entries".
std::string countOf(int64_t count, std::string_view one, std::string_view many);
// CP932 text as the locale's character set takes it.
std::string inLocaleCharset(std::string_view text);

}  // namespace telvorin
