#include "screen/history_search.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/backscroll.h"
#include "util/screen_types.h"

namespace corvane {

namespace {

// Only the ASCII letters have a case the user types both ways; the code
// page's accented letters are compared as they are.
uint8_t Folded(uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + ('a' - 'A')) : byte;
}

}  // namespace

HistoryMatch FindInHistory(const Backscroll& history, std::string_view text, int fromRow) {
  if (text.empty() || text.size() > static_cast<size_t>(kScreenColumns)) return {};
  std::array<char, kScreenColumns> needle{};
  for (size_t i = 0; i < text.size(); ++i)
    needle[i] = static_cast<char>(Folded(static_cast<uint8_t>(text[i])));
  const char* needleBegin = needle.data();
  const char* needleEnd = needleBegin + text.size();

  std::array<char, kScreenColumns> line{};
  for (int row = std::min(fromRow, history.HistoryRowTotal()); row >= 1; --row) {
    const ScreenCell* cells = history.HistoryRowAt(row);
    // Cells never written hold zero; they read as the blanks they show.
    for (int i = 0; i < kScreenColumns; ++i) {
      uint8_t character = cells[i].character;
      line[i] = static_cast<char>(character == 0 ? ' ' : Folded(character));
    }
    const char* hit =
        std::search(line.data(), line.data() + kScreenColumns, needleBegin, needleEnd);
    if (hit != line.data() + kScreenColumns)
      return HistoryMatch{row, static_cast<int>(hit - line.data()) + 1};
  }
  return {};
}

}  // namespace corvane
