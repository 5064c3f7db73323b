#include "screen/write_at.h"

#include <array>
#include <cstdint>

#include "screen/screen.h"

namespace corvane {

void WriteAt(int x, int y, const ShortString& text, int fg, int bg) {
  // A start so far left that no character reaches column 1 draws nothing;
  // testing it first also keeps 1 - x below from overflowing.
  if (y < 1 || y > kScreenRows || text.empty() || x < 1 - text.size()) return;
  uint8_t attribute = static_cast<uint8_t>(fg + 16 * bg);
  std::array<ScreenCell, kScreenColumns> cells{};
  int first = 0;  // index in text of the first cell that lands on screen
  if (x < 1) first = 1 - x;
  int column = x + first;
  int count = 0;
  for (int i = first; i < text.size() && column + count <= kScreenColumns; ++i)
    cells[count++] = ScreenCell{text[i], attribute};
  if (count > 0) PutCells(y, column, count * 2, cells.data());
}

}  // namespace corvane
