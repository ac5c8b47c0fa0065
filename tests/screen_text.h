// What the tests read back from the screen's grid.
#pragma once

#include <string>

#include "console/screen.h"

namespace telvorin {

inline const Cell& cellAt(const Screen& screen, int row, int column) {
  return screen.cells[row - 1][column - 1];
}

// The bytes of a row from column `from` for `count` cells.
inline std::string rowText(const Screen& screen, int row, int from = 1,
                           int count = kScreenColumns) {
  std::string text;
  for (int column = from; column < from + count && column <= kScreenColumns; ++column) {
    text += static_cast<char>(cellAt(screen, row, column).byte);
  }
  return text;
}

}  // namespace telvorin
