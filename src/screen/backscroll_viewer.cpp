// The backscroll viewer: 23 kept rows at a time on screen rows 2 to 24, a
// key bar on row 25, the grab available over whatever the view shows.
#include <array>

#include "screen/backscroll.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "util/key_codes.h"

namespace corvane {

namespace {

constexpr int kViewTopRow = 2;
constexpr int kBarRow = 25;
constexpr int kBarForeground = 11;  // light cyan
constexpr int kBarBackground = 1;   // blue
constexpr int kLastShift = kBackscrollViewRows - 1;

constexpr uint8_t kAltG = 34;

void DrawBar() {
  ShortString blanks;
  for (int i = 0; i < kScreenColumns; ++i) blanks.push_back(' ');
  WriteAt(1, kBarRow, blanks, kBarForeground, kBarBackground);
  WriteAt(2, kBarRow,
          "\x1e \x1f - scroll up / down         alt-g - grab text         esc - quit backscroll",
          kBarForeground, kBarBackground);
}

// Rows past the newest (a short history) show as black cells, as the store
// holds them before anything is kept.
void DrawView(int first) {
  static const std::array<ScreenCell, kScreenColumns> kNeverFilled = [] {
    std::array<ScreenCell, kScreenColumns> row;
    row.fill(ScreenCell{0, 0});
    return row;
  }();
  for (int i = 0; i < kBackscrollViewRows; ++i) {
    const ScreenCell* row = BackscrollRow(first + i);
    PutCells(kViewTopRow + i, 1, kScreenColumns * 2, row != nullptr ? row : kNeverFilled.data());
  }
}

}  // namespace

int BackscrollViewFirst(int first, uint8_t key, int count) {
  switch (key) {
    case kHome:
      first = 1;
      break;
    case kEnd:
      first = count - kLastShift;
      break;
    case kUp:
      if (first > 1) --first;
      break;
    case kDown:
      if (first + kLastShift < count) ++first;
      break;
    case kPgUp:
      first = first - kLastShift > 1 ? first - kLastShift : 1;
      break;
    case kPgDn:
      first = first + 2 * kLastShift < count ? first + kLastShift : count - kLastShift;
      break;
    default:
      break;
  }
  return first < 1 ? 1 : first;
}

void ShowBackscroll() {
  SaveScreen(1);
  SetWindow(1, screen.TerminalTop, 80, 24);
  screen.CurrentAttr = 7;
  ClearWindow();
  HideCursor();
  DrawBar();

  // The view always starts at the newest rows and uses rows 2 to 24 even
  // without the status bar, so the row numbers stay the same either way.
  int first = BackscrollViewFirst(BackscrollCount() - kLastShift, 0, BackscrollCount());
  for (;;) {
    DrawView(first);
    // The zero before a scan code falls through here like any other byte;
    // the scan code (or a letter with the same code) does the work.
    uint8_t key = ReadKey();
    if (key == kEsc) break;
    if (key == kAltG) {
      GrabText();
      continue;
    }
    first = BackscrollViewFirst(first, key, BackscrollCount());
  }

  ShowCursor();
  SetWindow(1, screen.TerminalTop, 80, 25);
  RestoreScreen(1);
}

}  // namespace corvane
