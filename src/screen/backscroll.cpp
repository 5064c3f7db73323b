// The history store and the two captures that feed it from the screen hooks.
#include "screen/backscroll.h"

#include <cstring>

#include "screen/screen.h"

namespace corvane {

namespace {

constexpr int kRowBytes = kScreenColumns * static_cast<int>(sizeof(ScreenCell));
constexpr int kLastCapturedScreenRow = 24;  // the bottom row is never kept

// The 3000 rows form a ring: once full, the newest row overwrites the oldest
// and the start moves on, so a scrolled line costs one 160-byte copy instead
// of moving the whole 480,000-byte block.
ScreenCell* storeRows = nullptr;  // kBackscrollRows * 80 cells, allocated once
int oldestSlot = 0;
int rowCount = 0;

ScreenCell captureLine[kScreenColumns];       // the row the latest capture read
ScreenCell lastScrolledLine[kScreenColumns];  // zero bytes while empty

ScreenCell* Slot(int index) {
  return storeRows + static_cast<size_t>(index) * kScreenColumns;
}

void StoreRow(const ScreenCell* row) {
  int slot;
  if (rowCount == kBackscrollRows) {
    slot = oldestSlot;
    oldestSlot = oldestSlot + 1 == kBackscrollRows ? 0 : oldestSlot + 1;
  } else {
    slot = oldestSlot + rowCount;
    if (slot >= kBackscrollRows) slot -= kBackscrollRows;
    ++rowCount;
  }
  std::memcpy(Slot(slot), row, kRowBytes);
}

bool SameRow(const ScreenCell* a, const ScreenCell* b) {
  return std::memcmp(a, b, kRowBytes) == 0;
}

}  // namespace

void InstallBackscroll() {
  if (storeRows == nullptr)
    storeRows = new ScreenCell[static_cast<size_t>(kBackscrollRows) * kScreenColumns];
  std::memset(static_cast<void*>(storeRows), 0, static_cast<size_t>(kBackscrollRows) * kRowBytes);
  oldestSlot = 0;
  rowCount = 0;
  std::memset(static_cast<void*>(captureLine), 0, sizeof captureLine);
  ClearLastScrolledLine();
  screen.ScrollHook = CaptureScrolledLine;
  screen.ClearHook = CaptureScreen;
}

void CaptureScrolledLine() {
  if (storeRows == nullptr) return;
  // Always the terminal area's first row, even inside a smaller scrolling
  // region: that is the row a board's scrolling text passes through.
  GetCells(screen.TerminalTop, 1, kRowBytes, captureLine);
  // A status line that scrolls and is drawn again with the same content is
  // kept once per change, not once per scroll.
  if (!SameRow(captureLine, lastScrolledLine) && WindowRow() != 1) StoreRow(captureLine);
  std::memcpy(static_cast<void*>(lastScrolledLine), captureLine, kRowBytes);
}

void CaptureScreen() {
  if (storeRows == nullptr) return;
  int row = screen.TerminalTop;
  GetCells(row, 1, kRowBytes, captureLine);
  // A board that keeps a status line on the top row has had it kept by the
  // scroll capture already; the clear would keep the same row again right
  // after it. Any other top row is kept, even right after a scroll.
  if (rowCount > 0 && SameRow(captureLine, BackscrollRow(rowCount))) ++row;
  for (; row <= kLastCapturedScreenRow; ++row) {
    GetCells(row, 1, kRowBytes, captureLine);
    StoreRow(captureLine);
  }
}

const ScreenCell* LastScrolledLine() {
  return lastScrolledLine;
}

void ClearLastScrolledLine() {
  std::memset(static_cast<void*>(lastScrolledLine), 0, sizeof lastScrolledLine);
}

int BackscrollCount() {
  return rowCount;
}

const ScreenCell* BackscrollRow(int number) {
  if (storeRows == nullptr || number < 1 || number > rowCount) return nullptr;
  int slot = oldestSlot + number - 1;
  if (slot >= kBackscrollRows) slot -= kBackscrollRows;
  return Slot(slot);
}

}  // namespace corvane
