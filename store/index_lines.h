// The index file TELVORIN.CTR read line by line by the grammar it is
// written in, "block,firstPrefix" CR LF, for the runs that change nothing:
// they take no line on trust and raise on none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvorin {

struct IndexLine {
  int32_t lineNumber = 0;   // from 1
  bool wellFormed = false;  // two decimal numbers of 16 bits, a comma between
  int32_t block = 0;
  int32_t firstPrefix = 0;
  std::string text;  // the line as read, for the one who mends it
};

// Every line of TELVORIN.CTR, read as file #2 and closed again.
std::vector<IndexLine> readIndexLines();
// The first prefix of each block at its number (index 0 stays 0) when the
// lines give one for every block of blockCount, in block order; else none.
std::optional<std::vector<int16_t>> wholeIndexOf(const std::vector<IndexLine>& lines,
                                                 int16_t blockCount);

}  // namespace telvorin
