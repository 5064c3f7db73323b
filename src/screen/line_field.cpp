#include "screen/line_field.h"

#include "screen/keyboard.h"
#include "screen/screen.h"

namespace corvane {

namespace {

// The last width characters of text (all of it when shorter).
std::string_view Tail(std::string_view all, int width) {
  return static_cast<int>(all.size()) > width ? all.substr(all.size() - width) : all;
}

void WriteFill(int width, char fillChar) {
  ShortString fill;
  for (int i = 0; i < width; ++i) fill.push_back(static_cast<uint8_t>(fillChar));
  WriteText(fill);
}

enum class InitialText { kKept, kReplacedByTyping };

std::string EditField(int width, size_t maxLength, uint8_t column, uint8_t row, uint8_t textColour,
                      uint8_t fillColour, char fillChar, const std::string& initial,
                      InitialText initialText, bool* cancelled) {
  MoveInWindow(column, row);
  SetForeground(fillColour);
  WriteFill(width, fillChar);
  MoveInWindow(column, row);
  WriteText(Tail(initial, width));
  SetForeground(textColour);

  std::string text = initial;
  // An offered text (a search field's last search) is replaced by the first
  // character typed, as long as no other key came first.
  bool replaceable = initialText == InitialText::kReplacedByTyping && !initial.empty();
  if (cancelled != nullptr) *cancelled = false;
  for (;;) {
    uint8_t key = ReadKey();
    while (key == 0) {
      // A key without a character is ignored; an arrow or End pressed on
      // an offered text means it is to be edited, not replaced.
      ReadKey();
      key = ReadKey();
      replaceable = false;
    }
    const bool printable = (key >= 32 && key <= 126) || key >= 128;
    if (replaceable && printable) {
      text.clear();
      MoveInWindow(column, row);
      SetForeground(fillColour);
      WriteFill(width, fillChar);
      MoveInWindow(column, row);
      SetForeground(textColour);
    }
    // Backspace edits the text as it stands.
    if (printable || key == 8) replaceable = false;
    if (key == 9 || key == 13) return text;
    if (key == 27) {
      MoveInWindow(column, row);
      SetForeground(fillColour);
      WriteFill(width, fillChar);
      if (cancelled != nullptr) *cancelled = true;
      return initial;
    }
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

}  // namespace

ShortString ReadLineField(uint8_t width, uint8_t maxLength, uint8_t column, uint8_t row,
                          uint8_t textColour, uint8_t fillColour, char fillChar,
                          const ShortString& initial, bool* cancelled) {
  return ShortString(ReadTextField(width, maxLength, column, row, textColour, fillColour, fillChar,
                                   initial.str(), cancelled));
}

std::string ReadTextField(int width, size_t maxLength, uint8_t column, uint8_t row,
                          uint8_t textColour, uint8_t fillColour, char fillChar,
                          const std::string& initial, bool* cancelled) {
  return EditField(width, maxLength, column, row, textColour, fillColour, fillChar, initial,
                   InitialText::kKept, cancelled);
}

ShortString ReadSearchField(uint8_t width, uint8_t maxLength, uint8_t column, uint8_t row,
                            uint8_t textColour, uint8_t fillColour, char fillChar,
                            const ShortString& initial, bool* cancelled) {
  return ShortString(EditField(width, maxLength, column, row, textColour, fillColour, fillChar,
                               initial.str(), InitialText::kReplacedByTyping, cancelled));
}

}  // namespace corvane
