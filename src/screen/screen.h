// The console screen model: current colour, output window, cursor, the output
// driver with its deferred wrap at column 80, scrolling, cell runs, saved
// screens and cursor shapes. Everything the program shows is drawn here; the
// console front end only presents the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/console.h"
#include "util/screen_types.h"
#include "util/short_string.h"

namespace corvane {

struct WindowRect {
  int left = 1, top = 1, right = 80, bottom = 25;  // absolute, 1-based
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Told just before rows leave the screen (a scroll, a clear): the backscroll
// keeps them. Empty, it is skipped.
using ScreenHook = std::function<void()>;

// One saved-screen slot. The image starts zero-filled; the other fields start
// at values that restore to a usable state even if the slot was never saved.
struct SavedScreen {
  SavedScreen() { Clear(); }
  // Back to the start values; the image is cleared as bytes, as a reset
  // clears all three slots.
  void Clear() {
    std::memset(static_cast<void*>(image.data()), 0, sizeof image);
    attr = 7;
    column = 1;
    terminalRow = 1;
    window = WindowRect{};
  }
  ScreenImage image;
  uint8_t attr = 7;
  int column = 1;
  int terminalRow = 1;
  WindowRect window{};
};

// What the console was last given, so that an unchanged screen is not sent
// again.
struct PresentRecord {
  bool valid = false;
  Console* console = nullptr;
  uint64_t generation = 0;
  int column = 0;
  int row = 0;
  CursorSize cursor = CursorSize::kHidden;
  bool timed = false;
  uint64_t millis = 0;
};

struct ScreenState {
  ScreenImage cells{};
  uint8_t CurrentAttr = 7;
  WindowRect OutputWindow{};
  int cursorColumn = 1;  // absolute; may read 81 (pending wrap) or more with AutoWrap off
  int cursorRow = 1;     // absolute
  int TerminalTop = 2;
  bool PendingWrap = false;
  bool AutoWrap = true;
  bool OriginMode = false;
  ScreenHook ScrollHook;
  ScreenHook ClearHook;
  uint16_t cursorShape = 0x0E0F;              // start line high byte, end line low byte
  bool keptSizeLarge = false;                 // recorded by HideCursorKeepSize
  uint64_t generation = 0;                    // bumped on every change the console must show
  std::array<SavedScreen, 3> savedScreens{};  // SaveScreen's slots 1 to 3
  PresentRecord lastPresent{};
};

extern ScreenState screen;

// Back to the start-up state: everything blank in attribute 7, window the
// whole screen, cursor home, saved slots zero-filled. Hooks are kept.
void ResetScreen();

// Colours and window.
void SetForeground(int colour);
void SetBackground(int colour);
void SetWindow(int left, int top, int right, int bottom);
void MoveInWindow(int column, int row);
int WindowColumn();
int WindowRow();
int TerminalRow();
// Terminal cursor addressing (see OriginMode). The result is kept on the
// screen: rows 1-25, columns 1-81; column 81 is the pending-wrap position.
void MoveCursor(int column, int row);
// The output window as drawn into: OutputWindow cut to the screen (the whole
// screen should the record ever hold an empty rectangle). Inline, as every
// run of received text asks for it.
inline WindowRect ScreenWindow() {
  const WindowRect& w = screen.OutputWindow;
  WindowRect result{w.left < 1 ? 1 : w.left, w.top < 1 ? 1 : w.top,
                    w.right > kScreenColumns ? kScreenColumns : w.right,
                    w.bottom > kScreenRows ? kScreenRows : w.bottom};
  if (result.left > result.right || result.top > result.bottom) return WindowRect{};
  return result;
}
void ClearWindow();
void ClearToLineEnd();
enum class ScrollDirection { kUp, kDown };
void ScrollRegion(int left, int top, int right, int bottom, int lines, ScrollDirection direction,
                  ScreenCell fill);

// Text output through the console output driver.
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});
// The received-text path: count bytes of which none is a bell, backspace,
// line feed or carriage return, written without looking for them. readable
// (at least count) is how many bytes from text may be read: the rest of the
// received block, which lets a short run be copied as a whole.
void WritePrintable(const uint8_t* text, size_t count, size_t readable);
inline void WriteText(const ShortString& text) {
  WriteText(text.view());
}
inline void WriteLine(const ShortString& text) {
  WriteLine(text.view());
}
// Literals would otherwise be ambiguous between the two forms above.
inline void WriteText(const char* text) {
  WriteText(std::string_view(text));
}
inline void WriteLine(const char* text) {
  WriteLine(std::string_view(text));
}

// Cell runs at an absolute position; count is in bytes (2 per cell).
void PutCells(int row, int column, int countBytes, const ScreenCell* cells);
void GetCells(int row, int column, int countBytes, ScreenCell* buffer);
void ShowImage(const ScreenImage& image);

// Saved screens, slots 1 to 3.
void SaveScreen(int slot);
void RestoreScreen(int slot);

// Cursor shapes.
void HideCursor();
void ShowCursor();
void HideCursorKeepSize();
void ShowCursorKeptSize();
bool CursorVisible();
// How the console shows the shape word: hidden when the start line has bit 5
// set, small when start and end line are at most one apart, else large.
CursorSize CurrentCursorSize();

// Beeps through the installed console.
void Beep();

// Hands the screen to the installed console if anything changed since the
// last time. The "IfDue" form does so at most every ~15 ms, so a flood of
// received blocks costs one screen update per interval, not one per block.
void PresentScreen();
void PresentScreenIfDue();

}  // namespace corvane
