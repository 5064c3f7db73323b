// The history store and the two captures that feed it from the screen hooks.
#include "screen/backscroll.h"

#include <cstring>

#include "screen/screen.h"

namespace corvane {

namespace {

constexpr int kRowBytes = kScreenColumns * static_cast<int>(sizeof(ScreenCell));
constexpr int kLastCapturedScreenRow = 24;  // the bottom row is never kept

bool SameRow(const ScreenCell* a, const ScreenCell* b) {
  return std::memcmp(a, b, kRowBytes) == 0;
}

}  // namespace

Backscroll::Backscroll() {
  std::memset(static_cast<void*>(captureLine_), 0, sizeof captureLine_);
  ClearLastScrolledLine();
}

Backscroll::~Backscroll() {
  // The screen outlives the terminal in tests and tools: it must not call
  // into a history that is gone.
  if (installed_) {
    screen.ScrollHook = nullptr;
    screen.ClearHook = nullptr;
  }
}

ScreenCell* Backscroll::Slot(int index) const {
  return storeRows_.get() + static_cast<size_t>(index) * kScreenColumns;
}

void Backscroll::StoreRow(const ScreenCell* row) {
  int slot;
  if (rowCount_ == kBackscrollRows) {
    slot = oldestSlot_;
    oldestSlot_ = oldestSlot_ + 1 == kBackscrollRows ? 0 : oldestSlot_ + 1;
  } else {
    slot = oldestSlot_ + rowCount_;
    if (slot >= kBackscrollRows) slot -= kBackscrollRows;
    ++rowCount_;
  }
  std::memcpy(static_cast<void*>(Slot(slot)), row, kRowBytes);
}

void Backscroll::InstallBackscroll() {
  if (storeRows_ == nullptr)
    storeRows_.reset(new ScreenCell[static_cast<size_t>(kBackscrollRows) * kScreenColumns]);
  std::memset(static_cast<void*>(storeRows_.get()), 0,
              static_cast<size_t>(kBackscrollRows) * kRowBytes);
  oldestSlot_ = 0;
  rowCount_ = 0;
  std::memset(static_cast<void*>(captureLine_), 0, sizeof captureLine_);
  ClearLastScrolledLine();
  screen.ScrollHook = [this] { CaptureScrolledLine(); };
  screen.ClearHook = [this] { CaptureScreen(); };
  installed_ = true;
}

void Backscroll::CaptureScrolledLine() {
  if (storeRows_ == nullptr) return;
  // Always the terminal area's first row, even inside a smaller scrolling
  // region: that is the row a board's scrolling text passes through.
  GetCells(screen.TerminalTop, 1, kRowBytes, captureLine_);
  // A status line that scrolls and is drawn again with the same content is
  // kept once per change, not once per scroll.
  if (!SameRow(captureLine_, lastScrolledLine_) && WindowRow() != 1) StoreRow(captureLine_);
  std::memcpy(static_cast<void*>(lastScrolledLine_), captureLine_, kRowBytes);
}

void Backscroll::CaptureScreen() {
  if (storeRows_ == nullptr) return;
  int row = screen.TerminalTop;
  GetCells(row, 1, kRowBytes, captureLine_);
  // A board that keeps a status line on the top row has had it kept by the
  // scroll capture already; the clear would keep the same row again right
  // after it. Any other top row is kept, even right after a scroll.
  if (rowCount_ > 0 && SameRow(captureLine_, BackscrollRow(rowCount_))) ++row;
  for (; row <= kLastCapturedScreenRow; ++row) {
    GetCells(row, 1, kRowBytes, captureLine_);
    StoreRow(captureLine_);
  }
}

void Backscroll::ClearLastScrolledLine() {
  std::memset(static_cast<void*>(lastScrolledLine_), 0, sizeof lastScrolledLine_);
}

const ScreenCell* Backscroll::BackscrollRow(int number) const {
  if (storeRows_ == nullptr || number < 1 || number > rowCount_) return nullptr;
  int slot = oldestSlot_ + number - 1;
  if (slot >= kBackscrollRows) slot -= kBackscrollRows;
  return Slot(slot);
}

void Backscroll::SnapshotScreenRows() {
  snapshotRows_ = kScreenRows - screen.TerminalTop + 1;
  for (int i = 0; i < snapshotRows_; ++i)
    GetCells(screen.TerminalTop + i, 1, static_cast<int>(sizeof snapshot_[i]), snapshot_[i]);
}

const ScreenCell* Backscroll::HistoryRowAt(int number) const {
  if (number >= 1 && number <= rowCount_) return BackscrollRow(number);
  if (number > rowCount_ && number <= rowCount_ + snapshotRows_)
    return snapshot_[number - rowCount_ - 1];
  return nullptr;
}

}  // namespace corvane
