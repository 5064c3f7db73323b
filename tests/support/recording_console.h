// A console for tests: remembers what it was last given and counts beeps,
// presents and titles. Install it with InstallConsole(&console) and take it
// away again with InstallConsole(nullptr).
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "util/screen_types.h"

namespace corvane {

class RecordingConsole : public Console {
 public:
  void Present(const ScreenImage& image, int cursorColumn, int cursorRow,
               CursorSize cursor) override {
    ++presents;
    lastImage = image;
    lastColumn = cursorColumn;
    lastRow = cursorRow;
    lastCursor = cursor;
  }
  void Beep() override { ++beeps; }
  void SetTitle(std::string_view text) override {
    ++titles;
    title = std::string(text);
  }

  int presents = 0;
  int beeps = 0;
  int titles = 0;
  ScreenImage lastImage{};
  int lastColumn = 0;
  int lastRow = 0;
  CursorSize lastCursor = CursorSize::kHidden;
  std::string title;
};

}  // namespace corvane
