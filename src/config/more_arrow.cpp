#include "config/prompt_boxes.h"
#include "screen/screen.h"
#include "screen/write_at.h"

namespace corvane {

namespace {
constexpr int kLightRed = 12;
constexpr char kRightArrow = 26;  // a right arrow in code page 437
}  // namespace

void MoreArrow(bool show, int column, int row, int colourAfter) {
  int background = (screen.CurrentAttr >> 4) & 15;
  if (!show) {
    WriteAt(column, row, " ", screen.CurrentAttr & 15, background);
    return;
  }
  SetForeground(kLightRed);
  WriteAt(column, row, ShortString(std::string_view(&kRightArrow, 1)), screen.CurrentAttr & 15,
          background);
  SetForeground(colourAfter);
}

}  // namespace corvane
