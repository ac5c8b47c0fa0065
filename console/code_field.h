// The 8-column code field of a text line, made in place from an entry's two
// stored words.
#pragma once

#include <cstdint>
#include <span>

namespace telvorin {

// field: prefix word and suffix word as stored (little-endian), then four
// blanks; rewritten to "565-0871" or "007     ".
void formatCodeField(std::span<uint8_t, 8> field);
// The four bytes that formatCodeField writes after the "-" for a suffix word
// that is not 0.
void writeSuffixDigits(uint8_t* out, uint16_t suffixWord);

}  // namespace telvorin
