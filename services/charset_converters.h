// The converters of glibc's iconv that the program uses, each opened the
// first time it is asked for and kept to the end of the process. CP932 goes
// to UTF-8 through the tables of cp932_forms.h, made from iconv when the
// program is built; iconv itself serves only where no table does: UTF-8 to
// CP932, and EUC-JP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telvorin {

enum class Conversion : uint8_t {
  utf8ToCp932,
  // EUC-JP-MS: EUC-JP with Microsoft's forms of the wave dash family, which
  // CP932 gives (plain EUC-JP would turn them into other characters), and a
  // code for every CP932 character.
  cp932ToEucJp,
  eucJpToUtf8,
};

// Whether the system has the converter.
bool hasConverter(Conversion conversion);

struct Converted {
  size_t read = 0;          // bytes of the input converted
  size_t written = 0;       // bytes put at out
  bool whole = false;       // every byte converted
  bool incomplete = false;  // the bytes end inside a character
};

// Converts as far as the converter can, from the start of its state: up to
// the first byte that is no character of the input's set, or has none in
// the output's. Nothing is converted on a system without the converter.
Converted convertBytes(Conversion conversion, std::string_view in, char* out, size_t outSize);

}  // namespace telvorin
