// Display text with pipe codes: a bar and two characters select a colour,
// start a new line, or switch code handling on and off. Plain text between
// codes goes to the output driver in one piece, in the colour it was given.
#include "screen/pipe_text.h"

#include "screen/screen.h"

namespace corvane {

namespace {

constexpr char kBar = '|';
constexpr char kCodesOn[2] = {15, 14};
constexpr char kCodesOff[2] = {14, 15};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void WritePipeText(std::string_view text) {
  bool codesOn = true;
  size_t runStart = 0;
  size_t i = 0;
  auto flush = [&] {
    if (i > runStart) WriteText(text.substr(runStart, i - runStart));
  };

  while (i < text.size()) {
    if (text[i] != kBar || i + 2 >= text.size()) {
      ++i;
      continue;
    }
    const char a = text[i + 1];
    const char b = text[i + 2];
    bool consumed = true;
    if (a == kCodesOn[0] && b == kCodesOn[1]) {
      flush();
      codesOn = true;
    } else if (a == kCodesOff[0] && b == kCodesOff[1]) {
      flush();
      codesOn = false;
    } else if (codesOn && IsDigit(a) && IsDigit(b) && (a - '0') * 10 + (b - '0') <= 31) {
      const int code = (a - '0') * 10 + (b - '0');
      flush();
      if (code == 0) {
        SetBackground(0);
        SetForeground(7);
      } else if (code <= 15) {
        SetForeground(code);
      } else {
        SetBackground(code - 16);
      }
    } else if (codesOn && a == 'c' && b == 'r') {
      flush();
      WriteLine();
    } else {
      consumed = false;
    }

    if (consumed) {
      i += 3;
      runStart = i;
    } else {
      ++i;  // the bar is ordinary text; scanning goes on after it
    }
  }
  flush();
}

void WritePipeLine(std::string_view text) {
  WritePipeText(text);
  WriteLine();
}

}  // namespace corvane
