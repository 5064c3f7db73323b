// The seam between the screen model and whatever shows it. The real console is
// the curses front end; tests install a recording one. The screen model is the
// source of truth: a console only presents what it is given.
#pragma once

#include <string_view>

#include "util/screen_types.h"

namespace corvane {

enum class CursorSize { kHidden, kSmall, kLarge };

class Console {
 public:
  virtual ~Console() = default;
  // Shows the whole 80x25 image with the cursor at an absolute 1-based
  // column/row (a column of 81 is shown in column 80).
  virtual void Present(const ScreenImage& image, int cursorColumn, int cursorRow,
                       CursorSize cursor) = 0;
  virtual void Beep() = 0;
  virtual void SetTitle(std::string_view title) = 0;
  // Whether the blink bit of an attribute shows as a bright background
  // (iCE colours) or is not shown; either way nothing blinks.
  virtual void SetBrightBackgrounds(bool /*on*/) {}
};

// The console in use; nullptr (the start value) means nothing is shown.
void InstallConsole(Console* console);
Console* InstalledConsole();

}  // namespace corvane
