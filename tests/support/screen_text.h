// Reading the screen model back in tests: the text of a row and the
// attribute of a cell, both at absolute 1-based positions, and a run of
// cells cut out of a row's text.
#pragma once

#include <cstdint>
#include <string>

#include "screen/screen.h"

namespace corvane {

// The 80 character bytes of an absolute screen row (1-25).
inline std::string ScreenRowText(int row) {
  ScreenCell cells[kScreenColumns];
  GetCells(row, 1, sizeof(cells), cells);
  std::string text(kScreenColumns, ' ');
  for (int i = 0; i < kScreenColumns; ++i) text[i] = static_cast<char>(cells[i].character);
  return text;
}

// The attribute byte at an absolute column (1-80) and row (1-25).
inline uint8_t ScreenAttrAt(int column, int row) {
  ScreenCell cell;
  GetCells(row, column, sizeof(cell), &cell);
  return cell.attribute;
}

// count characters of a row's text from a 1-based column on.
inline std::string Cells(const std::string& row, int column, int count) {
  return row.substr(static_cast<size_t>(column - 1), static_cast<size_t>(count));
}

}  // namespace corvane
