// A console for tests: remembers what it was last given and counts beeps,
// presents and titles. Install it with InstallConsole(&console) and take it
// away again with InstallConsole(nullptr).
#pragma once

#include <cstdint>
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

  // The picture last presented: the 80 character bytes of an absolute row
  // (1-25), and the attribute at an absolute column (1-80) and row.
  std::string ShownRow(int row) const {
    std::string text(kScreenColumns, ' ');
    for (int column = 0; column < kScreenColumns; ++column)
      text[column] = static_cast<char>(lastImage[(row - 1) * kScreenColumns + column].character);
    return text;
  }
  uint8_t ShownAttr(int column, int row) const {
    return lastImage[(row - 1) * kScreenColumns + column - 1].attribute;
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

// Remembers every row of every picture shown, so a box that has come and
// gone can still be asked about.
class ShownTextConsole : public RecordingConsole {
 public:
  void Present(const ScreenImage& image, int column, int row, CursorSize cursor) override {
    RecordingConsole::Present(image, column, row, cursor);
    for (int r = 1; r <= kScreenRows; ++r) shown += ShownRow(r) + "\n";
  }
  std::string shown;
};

}  // namespace corvane
