// The console output driver: turns a stream of CP437 bytes into cells at the
// cursor, with carriage return, line feed, backspace and bell, a deferred
// wrap after the window's right column, and scrolling. This is the hot path
// of received text, so printable bytes are copied a run at a time.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/screen.h"
#include "screen/text_runs.h"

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

inline size_t CellIndex(int column, int row) {
  return static_cast<size_t>(row - 1) * kScreenColumns + static_cast<size_t>(column - 1);
}

void ScrollWindowUp(const WindowRect& w) {
  if (screen.ScrollHook) screen.ScrollHook();
  ScrollRegion(w.left, w.top, w.right, w.bottom, 1, ScrollDirection::kUp, ScreenCell{' ', 7});
}

// The cursor as the driver moves it: loaded from the screen once per call,
// kept in locals while bytes are written, stored back at the end.
class CursorWriter {
 public:
  CursorWriter()
      : w_(ScreenWindow()),
        attr_(screen.CurrentAttr),
        autoWrap_(screen.AutoWrap),
        column_(std::max(screen.cursorColumn, 1)),
        row_(std::clamp(screen.cursorRow, 1, kScreenRows)),
        pending_(screen.PendingWrap) {}

  // count bytes with no driver control among them (readable of them may be
  // read), wrapping at the window's right column; each row's share is copied
  // at once.
  void Printable(const uint8_t* text, size_t count, size_t readable) {
    while (count > 0) {
      if (column_ > w_.right || (pending_ && autoWrap_)) {
        if (!autoWrap_) {
          // Nothing is shown beyond the right edge; the column keeps counting.
          column_ = static_cast<int>(
              std::min<long long>(static_cast<long long>(column_) + count, kMaxHiddenColumn));
          pending_ = false;
          return;
        }
        // The wrap goes to the next row; when that row is below the window
        // (the cursor on its bottom row or below it) the window scrolls and
        // the character lands on the window's bottom row.
        pending_ = false;
        column_ = w_.left;
        if (row_ >= w_.bottom) {
          ScrollWindow();
          row_ = w_.bottom;
        } else {
          ++row_;
        }
      }
      const size_t n = std::min(static_cast<size_t>(w_.right - column_ + 1), count);
      const size_t cell = CellIndex(column_, row_);
      CopyCells(&screen.cells[cell], text, n, readable, screen.cells.size() - cell, attr_);
      text += n;
      count -= n;
      readable -= n;
      column_ += static_cast<int>(n);
      pending_ = column_ == w_.right + 1;
      changed_ = true;
    }
  }

  void Control(uint8_t byte) {
    switch (byte) {
      case 13:
        column_ = w_.left;
        pending_ = false;
        break;
      case 10:
        // On the window's bottom row the window scrolls; below the window
        // the cursor stops at the screen's last row.
        if (row_ == w_.bottom) {
          ScrollWindow();
        } else if (row_ < kScreenRows) {
          ++row_;
        }
        break;
      case 8:
        if (column_ > w_.left) {
          --column_;
          pending_ = false;
        }
        break;
      case 7:
        Beep();
        break;
    }
  }

  void Finish() {
    Store();
    if (changed_) ++screen.generation;
  }

 private:
  void Store() {
    screen.cursorColumn = column_;
    screen.cursorRow = row_;
    screen.PendingWrap = pending_;
  }

  // The cursor is stored before a scroll so that the scroll hook sees it.
  void ScrollWindow() {
    Store();
    ScrollWindowUp(w_);
    changed_ = true;
  }

  const WindowRect w_;
  const uint8_t attr_;
  const bool autoWrap_;
  int column_;
  int row_;
  bool pending_;
  bool changed_ = false;
};

}  // namespace

void WriteText(std::string_view text) {
  if (text.empty()) return;
  CursorWriter writer;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  while (p < end) {
    if (IsDriverControl(*p)) {
      writer.Control(*p++);
      continue;
    }
    const size_t n = PrintableRun(p, static_cast<size_t>(end - p));
    writer.Printable(p, n, static_cast<size_t>(end - p));
    p += n;
  }
  writer.Finish();
}

namespace {

// A run that wraps, scrolls or starts outside the window.
[[gnu::noinline]] void WriteWrapping(const uint8_t* text, size_t count, size_t readable) {
  CursorWriter writer;
  writer.Printable(text, count, readable);
  writer.Finish();
}

}  // namespace

void WritePrintable(const uint8_t* text, size_t count, size_t readable) {
  if (count == 0) return;
  // Most runs fit in the cursor's row inside a window that lies on the
  // screen (so ScreenWindow would return it as it is), with no wrap
  // pending: copied at once, as the general path would.
  const WindowRect& w = screen.OutputWindow;
  const int column = screen.cursorColumn;
  const int row = screen.cursorRow;
  if (count <= kScreenColumns && w.left >= 1 && column >= w.left && w.right <= kScreenColumns &&
      column + static_cast<int>(count) <= w.right + 1 && w.top >= 1 && row >= w.top &&
      w.bottom <= kScreenRows && row <= w.bottom && !(screen.PendingWrap && screen.AutoWrap)) {
    const size_t cell = CellIndex(column, row);
    CopyCells(&screen.cells[cell], text, count, readable, screen.cells.size() - cell,
              screen.CurrentAttr);
    screen.cursorColumn = column + static_cast<int>(count);
    screen.PendingWrap = screen.cursorColumn == w.right + 1;
    ++screen.generation;
    return;
  }
  WriteWrapping(text, count, readable);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
}

}  // namespace corvane
