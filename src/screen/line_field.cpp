#include "screen/line_field.h"

#include "screen/keyboard.h"
#include "screen/screen.h"

namespace corvane {

namespace {

bool lastCancelled = false;

// The last width characters of text (all of it when shorter).
std::string_view Tail(std::string_view all, int width) {
  return static_cast<int>(all.size()) > width ? all.substr(all.size() - width) : all;
}

void WriteFill(int width, char fillChar) {
  ShortString fill;
  for (int i = 0; i < width; ++i) fill.push_back(static_cast<uint8_t>(fillChar));
  WriteText(fill);
}

}  // namespace

ShortString ReadLineField(uint8_t width, uint8_t maxLength, uint8_t column, uint8_t row,
                          uint8_t textColour, uint8_t fillColour, char fillChar,
                          const ShortString& initial) {
  return ShortString(ReadTextField(width, maxLength, column, row, textColour, fillColour, fillChar,
                                   initial.str()));
}

std::string ReadTextField(int width, size_t maxLength, uint8_t column, uint8_t row,
                          uint8_t textColour, uint8_t fillColour, char fillChar,
                          const std::string& initial) {
  MoveInWindow(column, row);
  SetForeground(fillColour);
  WriteFill(width, fillChar);
  MoveInWindow(column, row);
  WriteText(Tail(initial, width));
  SetForeground(textColour);

  std::string text = initial;
  lastCancelled = false;
  for (;;) {
    uint8_t key = ReadKey();
    while (key == 0) {
      ReadKey();  // the scan code of a key without a character: ignored
      key = ReadKey();
    }
    if (key == 9 || key == 13) return text;
    if (key == 27) {
      MoveInWindow(column, row);
      SetForeground(fillColour);
      WriteFill(width, fillChar);
      lastCancelled = true;
      return initial;
    }
    bool printable = (key >= 32 && key <= 126) || key >= 128;
    if (printable) {
      if (text.size() >= maxLength) continue;  // full: ignored without a sound
      text.push_back(static_cast<char>(key));
      if (static_cast<int>(text.size()) >= width) {
        MoveInWindow(column, row);
        WriteText(Tail(text, width));
      } else {
        char typed = static_cast<char>(key);
        WriteText(std::string_view(&typed, 1));
      }
    } else if (key == 8 && !text.empty()) {
      text.pop_back();
      if (static_cast<int>(text.size()) >= width) {
        MoveInWindow(column, row);
        WriteText(Tail(text, width));
      } else {
        WriteText(std::string_view("\b"));
        SetForeground(fillColour);
        WriteFill(1, fillChar);
        WriteText(std::string_view("\b"));
        SetForeground(textColour);
      }
    }
  }
}

bool LineFieldCancelled() {
  return lastCancelled;
}

}  // namespace corvane
