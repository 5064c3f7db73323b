// The console output driver: turns a stream of CP437 bytes into cells at the
// cursor, with carriage return, line feed, backspace and bell, a deferred
// wrap after the window's right column, and scrolling. This is the hot path
// of received text, so printable bytes are copied a run at a time.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace corvane {

namespace {

// With AutoWrap off the column keeps counting past the edge; it stops here so
// that an endless line cannot overflow it.
constexpr int kMaxHiddenColumn = 9999;

constexpr std::array<bool, 256> kControlTable = [] {
  std::array<bool, 256> table{};
  table[7] = table[8] = table[10] = table[13] = true;
  return table;
}();

inline bool IsDriverControl(uint8_t byte) {
  return kControlTable[byte];
}

// Length of the run of printable bytes at text, at most limit.
inline size_t PrintableRun(const uint8_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && !IsDriverControl(text[n])) ++n;
  return n;
}

void ScrollWindowUp(const WindowRect& w) {
  if (screen.ScrollHook) screen.ScrollHook();
  ScrollRegion(w.left, w.top, w.right, w.bottom, 1, ScrollDirection::kUp, ScreenCell{' ', 7});
}

}  // namespace

void WriteText(std::string_view text) {
  if (text.empty()) return;
  const WindowRect w = ScreenWindow();
  const uint8_t attr = screen.CurrentAttr;
  const bool autoWrap = screen.AutoWrap;
  int column = std::max(screen.cursorColumn, 1);
  int row = std::clamp(screen.cursorRow, 1, kScreenRows);
  bool pending = screen.PendingWrap;
  bool changed = false;

  // A line feed from the cursor's row: on the window's bottom row the window
  // scrolls; below the window the cursor stops at the screen's last row.
  // The cursor is stored before a scroll so that the scroll hook sees it.
  auto scrollWindow = [&] {
    screen.cursorColumn = column;
    screen.cursorRow = row;
    screen.PendingWrap = pending;
    ScrollWindowUp(w);
    changed = true;
  };
  auto lineFeed = [&] {
    if (row == w.bottom) {
      scrollWindow();
    } else if (row < kScreenRows) {
      ++row;
    }
  };

  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  while (p < end) {
    const uint8_t byte = *p;
    if (IsDriverControl(byte)) {
      switch (byte) {
        case 13:
          column = w.left;
          pending = false;
          break;
        case 10:
          lineFeed();
          break;
        case 8:
          if (column > w.left) {
            --column;
            pending = false;
          }
          break;
        case 7:
          Beep();
          break;
      }
      ++p;
      continue;
    }

    if (column > w.right || (pending && autoWrap)) {
      if (!autoWrap) {
        // Nothing is shown beyond the right edge; the column keeps counting.
        size_t n = PrintableRun(p, static_cast<size_t>(end - p));
        column = static_cast<int>(
            std::min<long long>(static_cast<long long>(column) + n, kMaxHiddenColumn));
        pending = false;
        p += n;
        continue;
      }
      // The wrap goes to the next row; when that row is below the window
      // (the cursor on its bottom row or below it) the window scrolls and
      // the character lands on the window's bottom row.
      pending = false;
      column = w.left;
      if (row >= w.bottom) {
        scrollWindow();
        row = w.bottom;
      } else {
        ++row;
      }
    }

    const size_t room = static_cast<size_t>(w.right - column + 1);
    const size_t n = PrintableRun(p, std::min(room, static_cast<size_t>(end - p)));
    ScreenCell* __restrict dst =
        &screen.cells[static_cast<size_t>(row - 1) * kScreenColumns + (column - 1)];
    const uint8_t* __restrict src = p;
    for (size_t i = 0; i < n; ++i) {
      dst[i].character = src[i];
      dst[i].attribute = attr;
    }
    p += n;
    column += static_cast<int>(n);
    pending = column == w.right + 1;
    changed = true;
  }

  screen.cursorColumn = column;
  screen.cursorRow = row;
  screen.PendingWrap = pending;
  if (changed) ++screen.generation;
}

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
}

}  // namespace corvane
