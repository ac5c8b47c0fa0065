// Texts through glibc's converters as a whole, to check the program's own
// conversions against.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace telvorin {

// The whole text through the converter from one encoding to another; none
// where it stops.
inline std::optional<std::string> convertWhole(std::string_view text, const char* to,
                                               const char* from) {
  const iconv_t converter = iconv_open(to, from);
  std::string input(text);
  std::string output(text.size() * 4 + 4, '\0');
  char* in = input.data();
  char* out = output.data();
  size_t inLeft = input.size();
  size_t outLeft = output.size();
  const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return std::nullopt;
  output.resize(output.size() - outLeft);
  return output;
}

}  // namespace telvorin
