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

// One field being edited: where it sits, how it looks, and the text so far.
class FieldEditor {
 public:
  FieldEditor(int width, size_t maxLength, uint8_t column, uint8_t row, uint8_t textColour,
              uint8_t fillColour, char fillChar)
      : width_(width),
        maxLength_(maxLength),
        column_(column),
        row_(row),
        textColour_(textColour),
        fillColour_(fillColour),
        fillChar_(fillChar) {}

  // Until Enter or Tab (the text as typed) or Esc (initial, with *cancelled
  // set when given).
  std::string Edit(const std::string& initial, InitialText initialText, bool* cancelled) {
    Blank();
    MoveInWindow(column_, row_);
    WriteText(Tail(initial, width_));
    SetForeground(textColour_);
    text_ = initial;
    // An offered text (a search field's last search) is replaced by the
    // first character typed, as long as no other key came first.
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
      if (replaceable && printable) StartAfresh();
      // Backspace edits the text as it stands.
      if (printable || key == 8) replaceable = false;
      if (key == 9 || key == 13) return text_;
      if (key == 27) {
        Blank();
        if (cancelled != nullptr) *cancelled = true;
        return initial;
      }
      if (printable) {
        Type(static_cast<char>(key));
      } else if (key == 8) {
        EraseLast();
      }
    }
  }

 private:
  // The whole field in the fill colour; the cursor ends after it.
  void Blank() {
    MoveInWindow(column_, row_);
    SetForeground(fillColour_);
    WriteFill(width_, fillChar_);
  }

  void StartAfresh() {
    text_.clear();
    Blank();
    MoveInWindow(column_, row_);
    SetForeground(textColour_);
  }

  // A text as wide as the field or wider shows its last width characters.
  void ShowTail() {
    MoveInWindow(column_, row_);
    WriteText(Tail(text_, width_));
  }

  void Type(char typed) {
    if (text_.size() >= maxLength_) return;  // full: ignored without a sound
    text_.push_back(typed);
    if (static_cast<int>(text_.size()) >= width_) {
      ShowTail();
    } else {
      WriteText(std::string_view(&typed, 1));
    }
  }

  void EraseLast() {
    if (text_.empty()) return;
    text_.pop_back();
    if (static_cast<int>(text_.size()) >= width_) {
      ShowTail();
      return;
    }
    WriteText(std::string_view("\b"));
    SetForeground(fillColour_);
    WriteFill(1, fillChar_);
    WriteText(std::string_view("\b"));
    SetForeground(textColour_);
  }

  const int width_;
  const size_t maxLength_;
  const uint8_t column_;
  const uint8_t row_;
  const uint8_t textColour_;
  const uint8_t fillColour_;
  const char fillChar_;
  std::string text_;
};

std::string EditField(int width, size_t maxLength, uint8_t column, uint8_t row, uint8_t textColour,
                      uint8_t fillColour, char fillChar, const std::string& initial,
                      InitialText initialText, bool* cancelled) {
  FieldEditor editor(width, maxLength, column, row, textColour, fillColour, fillChar);
  return editor.Edit(initial, initialText, cancelled);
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
