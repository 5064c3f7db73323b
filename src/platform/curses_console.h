// The real console: presents the 80x25 screen image in the top-left corner of
// the terminal through ncursesw, redrawing only the cells that changed.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "util/screen_types.h"

// curses' SCREEN, named without its header, whose macros would reach every
// file that includes this one.
struct screen;

namespace corvane {

class CursesConsole final : public Console {
 public:
  // Brings curses up on the process's terminal (locale, raw input, colours).
  // False when the terminal cannot be driven; nothing is changed then.
  bool Start();
  // Gives the terminal back (cursor shape, endwin). Safe to call twice.
  void Stop();
  bool Started() const { return started_; }

  void Present(const ScreenImage& image, int cursorColumn, int cursorRow,
               CursorSize cursor) override;
  void Beep() override;
  void SetTitle(std::string_view title) override;
  void SetBrightBackgrounds(bool on) override;

  // Draws everything again from the last image, after the terminal changed
  // size or its contents were disturbed.
  void RedrawAll();

  // Terminal output that puts the cursor shape, colours, keypad mode and the
  // normal screen back, fixed at Start() so a signal handler can write() it.
  const std::string& ResetSequence() const { return resetSequence_; }

  // The notice shown alone, on an empty screen, while the terminal is too small.
  static constexpr std::string_view kTooSmallMessage = "Corvane needs a terminal of at least 80x25";

 private:
  void DrawCell(int row, int column, ScreenCell cell);
  bool TooSmall() const;
  void DrawTooSmallNotice();
  void PlaceCursor();
  int PairFor(int foreground, int background);

  // The curses screen, made by the first Start() and kept: after Stop()
  // curses resumes on it.
  ::screen* screen_ = nullptr;
  bool started_ = false;
  bool utf8_ = false;
  int colourCount_ = 0;             // 0: no colours, 8, or 16 and more
  bool brightBackgrounds_ = false;  // the blink bit as a bright background
  int pairLimit_ = 0;
  int nextPair_ = 1;
  std::array<int, 256> pairs_{};  // (fg * 16 + bg) -> pair number, -1 = not made yet

  ScreenImage shown_{};
  bool shownValid_ = false;
  bool haveImage_ = false;
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  CursorSize cursor_ = CursorSize::kSmall;

  std::string shapeSmall_, shapeLarge_, shapeReset_;
  bool shapeChanged_ = false;
  CursorSize shownShape_ = CursorSize::kHidden;
  int shownVisibility_ = -1;
  bool titleSupported_ = false;
  std::string resetSequence_;
};

}  // namespace corvane
