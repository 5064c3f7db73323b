#include "config/prompt_boxes.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "util/colours.h"

namespace corvane {

namespace {
constexpr char kRightArrow = 26;  // a right arrow in code page 437
}  // namespace

void MoreArrow(bool show, int column, int row, int colourAfter) {
  // The mark is written in the current attribute as it stands after the
  // foreground change, so setting light red also clears the blink bit there.
  if (show) SetForeground(kLightRed);
  const int foreground = screen.CurrentAttr & 15;
  const int background = screen.CurrentAttr >> 4;  // with the blink bit
  const char mark = show ? kRightArrow : ' ';
  WriteAt(column, row, ShortString(std::string_view(&mark, 1)), foreground, background);
  if (show) SetForeground(colourAfter);
}

}  // namespace corvane
