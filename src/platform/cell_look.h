// How a screen cell's attribute byte shows on the user's terminal, which may
// have 16 colours, 8, or none.
#pragma once

#include <cstdint>

namespace corvane {

struct CellLook {
  int foreground = 0;  // terminal colour number (ANSI order, 8-15 bright)
  int background = 0;
  bool bold = false;     // brightness where the terminal has no bright colours
  bool reverse = false;  // a background where the terminal has no colours
};

// With 16 colours the blink bit is a bright background when
// brightBackgrounds (iCE colours) is on and is not shown otherwise; with 8,
// bright foregrounds are bold and the blink bit is never shown; without
// colours, bright is bold and any background is reverse video. Nothing
// blinks in any case.
CellLook LookOfAttribute(uint8_t attribute, int colourCount, bool brightBackgrounds);

}  // namespace corvane
