// The backscroll viewer: 23 kept rows at a time on screen rows 2 to 24, a
// key bar on row 25, the grab available over whatever the view shows, a
// find that walks from the view towards older rows, and an export hook.
#include <array>

#include "screen/backscroll.h"
#include "screen/history_search.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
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

// The find prompt sits on the key bar; a text longer than the field scrolls
// in it, and none can be longer than a row.
constexpr int kFindLabelColumn = 2;
constexpr int kFindFieldColumn = 8;
constexpr int kFindFieldWidth = 50;
constexpr int kFindMaxLength = kScreenColumns;
constexpr uint8_t kFindFillChar = 250;  // a middle dot
// A found text shows black on cyan: a pair that board text seldom uses, so
// the match stands out from the row around it.
constexpr uint8_t kFoundAttribute = 0x30;

}  // namespace

struct BackscrollViewer::FindState {
  HistoryMatch found;
  // Once a find has landed in the screen's rows, the view shows them below
  // the history instead of the black of rows never filled.
  bool screenShown = false;
  bool noticeShown = false;  // "Not found" is on the key bar
};

namespace {

void BlankBar() {
  ShortString blanks;
  for (int i = 0; i < kScreenColumns; ++i) blanks.push_back(' ');
  WriteAt(1, kBarRow, blanks, kBarForeground, kBarBackground);
}

void DrawBar() {
  BlankBar();
  WriteAt(2, kBarRow,
          "\x1e \x1f - scroll up / down         alt-g - grab text         esc - quit backscroll",
          kBarForeground, kBarBackground);
}

}  // namespace

// Rows past the newest (a short history) show as black cells, as the store
// holds them before anything is kept.
void BackscrollViewer::DrawView(int first, const FindState& find) const {
  static const std::array<ScreenCell, kScreenColumns> kNeverFilled = [] {
    std::array<ScreenCell, kScreenColumns> row;
    row.fill(ScreenCell{0, 0});
    return row;
  }();
  for (int i = 0; i < kBackscrollViewRows; ++i) {
    const int number = first + i;
    const ScreenCell* row =
        find.screenShown ? backscroll_.HistoryRowAt(number) : backscroll_.BackscrollRow(number);
    if (row == nullptr) row = kNeverFilled.data();
    if (number != find.found.row) {
      PutCells(kViewTopRow + i, 1, kScreenColumns * 2, row);
      continue;
    }
    std::array<ScreenCell, kScreenColumns> marked;
    std::copy(row, row + kScreenColumns, marked.begin());
    const int end = find.found.column - 1 + findText_.size();
    for (int column = find.found.column - 1; column < end && column < kScreenColumns; ++column)
      marked[column].attribute = kFoundAttribute;
    PutCells(kViewTopRow + i, 1, kScreenColumns * 2, marked.data());
  }
}

ShortString BackscrollViewer::AskFindText(bool& cancelled) const {
  SetWindow(1, 1, kScreenColumns, kBarRow);
  BlankBar();
  WriteAt(kFindLabelColumn, kBarRow, "Find:", kBarForeground, kBarBackground);
  SetBackground(kBarBackground);
  ShowCursor();
  ShortString text =
      ReadSearchField(kFindFieldWidth, kFindMaxLength, kFindFieldColumn, kBarRow, 15,
                      kBarForeground, static_cast<char>(kFindFillChar), findText_, &cancelled);
  HideCursor();
  SetWindow(1, screen.TerminalTop, kScreenColumns, 24);
  DrawBar();
  return text;
}

// Where a find starts: the view's bottom row, or, with the view at the
// newest kept rows, the screen's last row, since the screen follows on
// below them.
int BackscrollViewer::FindStart(int first) const {
  const int bottom = first + kLastShift;
  return bottom >= backscroll_.BackscrollCount() ? backscroll_.HistoryRowTotal() : bottom;
}

// The view's first row after a find: unchanged while the match is in view,
// else the match in the middle of it.
int BackscrollViewer::FirstShowing(int first, int row) const {
  if (row >= first && row <= first + kLastShift) return first;
  int newest = backscroll_.HistoryRowTotal() - kLastShift;
  first = row - kLastShift / 2;
  if (first > newest) first = newest;
  return first < 1 ? 1 : first;
}

void BackscrollViewer::Find(int& first, FindState& find) {
  bool cancelled = false;
  ShortString text = AskFindText(cancelled);
  if (cancelled || text.empty()) return;
  // The same text again moves on from the last match; a new one starts at
  // the view.
  int from = find.found && text == findText_ ? find.found.row - 1 : FindStart(first);
  findText_ = text;
  find.found = FindInHistory(backscroll_, text.view(), from);
  if (!find.found) {
    // Said on the key bar until the next key puts the bar back.
    BlankBar();
    WriteAt(kFindLabelColumn, kBarRow, "Not found", 15, kBarBackground);
    find.noticeShown = true;
    return;
  }
  if (find.found.row > backscroll_.BackscrollCount()) find.screenShown = true;
  first = FirstShowing(first, find.found.row);
}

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

void BackscrollViewer::ShowBackscroll() {
  backscroll_.SnapshotScreenRows();
  SaveScreen(1);
  SetWindow(1, screen.TerminalTop, 80, 24);
  screen.CurrentAttr = 7;
  ClearWindow();
  HideCursor();
  DrawBar();

  // The view always starts at the newest rows and uses rows 2 to 24 even
  // without the status bar, so the row numbers stay the same either way.
  int first = BackscrollViewFirst(backscroll_.BackscrollCount() - kLastShift, 0,
                                  backscroll_.BackscrollCount());
  FindState find;
  for (;;) {
    DrawView(first, find);
    // The letters G, O, H, P, I and Q page as Home, End, Up, Down, PgUp and
    // PgDn do, and the double quote grabs as Alt-G does, since their codes
    // are those keys' scan codes. Find and export take their Alt-keys only:
    // "!" and Ctrl-Q are text.
    const WholeKey key = ReadWholeKey();
    if (find.noticeShown) {
      DrawBar();
      find.noticeShown = false;
    }
    if (key.Is(kEsc)) break;
    if (key.IsScan(kAltG) || key.Is(kAltG)) {
      grab_.GrabText();
      continue;
    }
    if (key.IsScan(kAltF)) {
      Find(first, find);
      continue;
    }
    if (key.IsScan(kAltW)) {
      if (historyExporter_) historyExporter_();
      SetWindow(1, screen.TerminalTop, kScreenColumns, 24);
      HideCursor();
      DrawBar();
      continue;
    }
    first = BackscrollViewFirst(first, key.code, backscroll_.BackscrollCount());
  }

  ShowCursor();
  SetWindow(1, screen.TerminalTop, 80, 25);
  RestoreScreen(1);
}

}  // namespace corvane
