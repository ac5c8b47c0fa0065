// The characters of CP932 (Shift-JIS as Windows has it), one code at a time,
// as glibc's iconv converts them: for matching texts on their characters
// rather than on their bytes, where the bytes of one character may show
// across two others ("京区" holds the two bytes of "梛"). The character of
// a code is characterOfCp932 (utf8_form.h).
#pragma once

#include <string>
#include <vector>

#include "services/utf8_form.h"

namespace telvorin {

// Whether the system has the converters both ways.
bool hasCp932Characters();

// The code that CP932 gives the character; empty when it has none.
std::string cp932CodeOf(char32_t character);
// Every code that stands for the character, given its own (cp932CodeOf):
// that one, and those of the rows that repeat characters of others (髙 is
// both EEE0 and FBFC).
std::vector<std::string> cp932CodesOf(char32_t character, std::string own);

}  // namespace telvorin
