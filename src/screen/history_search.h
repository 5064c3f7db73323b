// Finding a text in the viewer's rows (history plus the screen), newest
// first, with letter case ignored.
#pragma once

#include <string_view>

namespace corvane {

class Backscroll;

struct HistoryMatch {
  int row = 0;     // HistoryRowAt number; 0 when nothing was found
  int column = 0;  // 1-based column of the match's first character
  explicit operator bool() const { return row != 0; }
};

// The newest row numbered fromRow or lower that holds text; the leftmost
// match within it. An empty text or one longer than a row never matches.
HistoryMatch FindInHistory(const Backscroll& history, std::string_view text, int fromRow);

}  // namespace corvane
