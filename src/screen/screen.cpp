// The screen model: colours, the output window, cursor addressing, cell runs,
// scrolling, saved screens, cursor shapes and presenting to the console. The
// output driver (WriteText) lives in output_driver.cpp.
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif
#ifndef CORVANE_ASAN
#define CORVANE_ASAN 0
#endif

namespace corvane {

ScreenState screen;

namespace {

constexpr uint16_t kSmallCursorShape = 0x0E0F;   // lines 14-15: 15 % of the cell
constexpr uint16_t kLargeCursorShape = 0x000F;   // lines 0-15: 99 % of the cell
constexpr uint16_t kHiddenCursorShape = 0x2000;  // start line 32: invisible
constexpr uint64_t kPresentIntervalMillis = 15;

ScreenCell* CellAt(int column, int row) {
  return &screen.cells[static_cast<size_t>(row - 1) * kScreenColumns + (column - 1)];
}

// The first row is filled cell by cell and copied to the others: a board
// clears the screen with every page of art.
void FillCells(int left, int top, int right, int bottom, ScreenCell fill) {
  if (top > bottom || left > right) return;
  ScreenCell* const first = CellAt(left, top);
  std::fill(first, CellAt(right, top) + 1, fill);
  const size_t rowBytes = static_cast<size_t>(right - left + 1) * sizeof(ScreenCell);
  for (int row = top + 1; row <= bottom; ++row) std::memcpy(CellAt(left, row), first, rowBytes);
}

bool ValidSlot(int slot) {
  return slot >= 1 && slot <= 3;
}

CursorSize CursorSizeOf(uint16_t shape) {
  int start = shape >> 8;
  int end = shape & 0xFF;
  if (start & 0x20) return CursorSize::kHidden;
  return std::abs(start - end) <= 1 ? CursorSize::kSmall : CursorSize::kLarge;
}

// Puts the cursor at an absolute position, kept on the screen: rows 1-25,
// columns 1-81, where 81 is the pending-wrap position after column 80.
void PlaceCursor(long long column, long long row) {
  screen.cursorColumn = static_cast<int>(std::clamp<long long>(column, 1, kScreenColumns + 1));
  screen.cursorRow = static_cast<int>(std::clamp<long long>(row, 1, kScreenRows));
  screen.PendingWrap = screen.cursorColumn == kScreenColumns + 1;
}

int PresentedColumn() {
  return std::clamp(screen.cursorColumn, 1, kScreenColumns + 1);
}

}  // namespace

void ResetScreen() {
  // Copied whole rather than filled a cell at a time: the fuzz targets reset
  // the screen for every input.
  static const ScreenImage kBlank{};
  screen.cells = kBlank;
  screen.CurrentAttr = 7;
  screen.OutputWindow = WindowRect{};
  screen.cursorColumn = 1;
  screen.cursorRow = 1;
  screen.TerminalTop = 2;
  screen.PendingWrap = false;
  screen.AutoWrap = true;
  screen.OriginMode = false;
  screen.cursorShape = kSmallCursorShape;
  screen.keptSizeLarge = false;
  ++screen.generation;
  for (SavedScreen& slot : screen.savedScreens) slot.Clear();
  screen.lastPresent = PresentRecord{};
}

void SetForeground(int colour) {
  uint8_t value = static_cast<uint8_t>(colour);
  uint8_t attr = screen.CurrentAttr & 0x70;
  attr |= value & 0x0F;
  if (value > 15) attr |= 0x80;
  screen.CurrentAttr = attr;
}

void SetBackground(int colour) {
  uint8_t value = static_cast<uint8_t>(colour);
  screen.CurrentAttr = static_cast<uint8_t>((screen.CurrentAttr & 0x8F) | ((value & 0x07) << 4));
}

void SetWindow(int left, int top, int right, int bottom) {
  if (left > right || top > bottom || left < 1 || top < 1 || right > kScreenColumns ||
      bottom > kScreenRows)
    return;
  screen.OutputWindow = WindowRect{left, top, right, bottom};
  screen.cursorColumn = left;
  screen.cursorRow = top;
  screen.PendingWrap = false;
}

void MoveInWindow(int column, int row) {
  const WindowRect w = ScreenWindow();
  if (column < 1 || row < 1 || column > w.right - w.left + 1 || row > w.bottom - w.top + 1) return;
  screen.cursorColumn = w.left + column - 1;
  screen.cursorRow = w.top + row - 1;
  screen.PendingWrap = false;
}

int WindowColumn() {
  return screen.cursorColumn - screen.OutputWindow.left + 1;
}

int WindowRow() {
  return screen.cursorRow - screen.OutputWindow.top + 1;
}

int TerminalRow() {
  return screen.cursorRow - screen.TerminalTop + 1;
}

void MoveCursor(int column, int row) {
  if (screen.OriginMode) {
    PlaceCursor(static_cast<long long>(screen.OutputWindow.left) + column - 1,
                static_cast<long long>(screen.OutputWindow.top) + row - 1);
  } else {
    PlaceCursor(column, static_cast<long long>(row) + screen.TerminalTop - 1);
  }
}

void ClearWindow() {
  const WindowRect w = ScreenWindow();
  FillCells(w.left, w.top, w.right, w.bottom, ScreenCell{' ', screen.CurrentAttr});
  screen.cursorColumn = w.left;
  screen.cursorRow = w.top;
  screen.PendingWrap = false;
  ++screen.generation;
}

void ClearToLineEnd() {
  const WindowRect w = ScreenWindow();
  int column = std::max(screen.cursorColumn, 1);
  if (column > w.right) return;
  int row = std::clamp(screen.cursorRow, 1, kScreenRows);
  FillCells(column, row, w.right, row, ScreenCell{' ', screen.CurrentAttr});
  ++screen.generation;
}

void ScrollRegion(int left, int top, int right, int bottom, int lines, ScrollDirection direction,
                  ScreenCell fill) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kScreenColumns);
  bottom = std::min(bottom, kScreenRows);
  if (left > right || top > bottom || lines <= 0) return;
  const int height = bottom - top + 1;
  lines = std::min(lines, height);
  const size_t rowBytes = static_cast<size_t>(right - left + 1) * sizeof(ScreenCell);
  if (left == 1 && right == kScreenColumns) {
    // Full-width rows are contiguous: one move for the whole block.
    const size_t blockBytes = static_cast<size_t>(height - lines) * rowBytes;
    if (direction == ScrollDirection::kUp) {
#if CORVANE_ASAN
      // AddressSanitizer's memmove copies a byte at a time, and a board's
      // "CSI 255 B" scrolls 255 times: under it the block goes through a
      // buffer with two memcpy.
      if (blockBytes) {
        alignas(ScreenCell) uint8_t buffer[sizeof(ScreenImage)];
        std::memcpy(buffer, CellAt(1, top + lines), blockBytes);
        std::memcpy(static_cast<void*>(CellAt(1, top)), buffer, blockBytes);
      }
#else
      if (blockBytes) std::memmove(CellAt(1, top), CellAt(1, top + lines), blockBytes);
#endif
      FillCells(1, bottom - lines + 1, kScreenColumns, bottom, fill);
    } else {
      if (blockBytes) std::memmove(CellAt(1, top + lines), CellAt(1, top), blockBytes);
      FillCells(1, top, kScreenColumns, top + lines - 1, fill);
    }
  } else if (direction == ScrollDirection::kUp) {
    for (int row = top; row + lines <= bottom; ++row)
      std::memmove(CellAt(left, row), CellAt(left, row + lines), rowBytes);
    FillCells(left, bottom - lines + 1, right, bottom, fill);
  } else {
    for (int row = bottom; row - lines >= top; --row)
      std::memmove(CellAt(left, row), CellAt(left, row - lines), rowBytes);
    FillCells(left, top, right, top + lines - 1, fill);
  }
  ++screen.generation;
}

namespace {

// The byte range of a cell run that lies on the screen; an empty range when
// the start is off the screen. A run never reaches past the last cell.
bool CellRunBytes(int row, int column, int countBytes, size_t& offset, size_t& count) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns || countBytes <= 0)
    return false;
  offset = (static_cast<size_t>(row - 1) * kScreenColumns + (column - 1)) * sizeof(ScreenCell);
  count = std::min(static_cast<size_t>(countBytes), sizeof(ScreenImage) - offset);
  return true;
}

}  // namespace

void PutCells(int row, int column, int countBytes, const ScreenCell* cells) {
  size_t offset, count;
  if (cells == nullptr || !CellRunBytes(row, column, countBytes, offset, count)) return;
  std::memmove(reinterpret_cast<uint8_t*>(screen.cells.data()) + offset, cells, count);
  ++screen.generation;
}

void GetCells(int row, int column, int countBytes, ScreenCell* buffer) {
  size_t offset, count;
  if (buffer == nullptr || !CellRunBytes(row, column, countBytes, offset, count)) return;
  std::memmove(buffer, reinterpret_cast<const uint8_t*>(screen.cells.data()) + offset, count);
}

void ShowImage(const ScreenImage& image) {
  PutCells(1, 1, sizeof(ScreenImage), image.data());
}

void SaveScreen(int slot) {
  if (!ValidSlot(slot)) return;
  SavedScreen& saved = screen.savedScreens[slot - 1];
  saved.image = screen.cells;
  saved.attr = screen.CurrentAttr;
  saved.column = WindowColumn();
  saved.terminalRow = TerminalRow();
  saved.window = screen.OutputWindow;
}

void RestoreScreen(int slot) {
  if (!ValidSlot(slot)) return;
  const SavedScreen& saved = screen.savedScreens[slot - 1];
  ShowImage(saved.image);
  screen.CurrentAttr = saved.attr;
  screen.OutputWindow = saved.window;
  // The cursor goes back to the column and terminal row it was saved at,
  // whatever OriginMode says now: a restore must land where the save was.
  PlaceCursor(static_cast<long long>(saved.window.left) + saved.column - 1,
              static_cast<long long>(saved.terminalRow) + screen.TerminalTop - 1);
}

void HideCursor() {
  screen.cursorShape = kHiddenCursorShape;
}

void ShowCursor() {
  screen.cursorShape = kSmallCursorShape;
}

void HideCursorKeepSize() {
  CursorSize size = CursorSizeOf(screen.cursorShape);
  if (size == CursorSize::kHidden) return;
  screen.keptSizeLarge = size == CursorSize::kLarge;
  screen.cursorShape = kHiddenCursorShape;
}

void ShowCursorKeptSize() {
  if (CursorVisible()) return;
  screen.cursorShape = screen.keptSizeLarge ? kLargeCursorShape : kSmallCursorShape;
}

bool CursorVisible() {
  return CursorSizeOf(screen.cursorShape) != CursorSize::kHidden;
}

CursorSize CurrentCursorSize() {
  return CursorSizeOf(screen.cursorShape);
}

void Beep() {
  if (Console* console = InstalledConsole()) console->Beep();
}

void PresentScreen() {
  Console* console = InstalledConsole();
  if (console == nullptr) return;
  const int column = PresentedColumn();
  const int row = std::clamp(screen.cursorRow, 1, kScreenRows);
  const CursorSize cursor = CursorSizeOf(screen.cursorShape);
  PresentRecord& last = screen.lastPresent;
  if (last.valid && last.console == console && last.generation == screen.generation &&
      last.column == column && last.row == row && last.cursor == cursor)
    return;
  console->Present(screen.cells, column, row, cursor);
  last.valid = true;
  last.console = console;
  last.generation = screen.generation;
  last.column = column;
  last.row = row;
  last.cursor = cursor;
  last.timed = true;
  last.millis = CurrentClock().MonotonicMillis();
}

void PresentScreenIfDue() {
  if (InstalledConsole() == nullptr) return;
  if (screen.lastPresent.timed &&
      CurrentClock().MonotonicMillis() - screen.lastPresent.millis < kPresentIntervalMillis)
    return;
  PresentScreen();
}

}  // namespace corvane
