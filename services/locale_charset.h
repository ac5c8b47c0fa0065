// The character set of the locale the user runs in, as the C library
// reads it from the environment: the lines the program writes for a pipe
// come in it.
#pragma once

namespace telvorin {

// True when the locale's character set is UTF-8; a Shift-JIS locale, and
// the C locale, take the bytes of the store as they are.
bool localeCharsetIsUtf8();

}  // namespace telvorin
