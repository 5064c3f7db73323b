/*
 * Turns a PC attribute byte (bits 0-3 foreground, 4-6 background, 7 blink) into what a 16-, 8- or
 * no-colour terminal can show.
 */
#include "platform/cell_look.h"

#include "util/colours.h"

namespace corvane {

CellLook LookOfAttribute(uint8_t attribute, int colourCount, bool brightBackgrounds) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  const bool blink = (attribute & 0x80) != 0;
  CellLook look;
  if (colourCount >= 16) {
    look.foreground = PcToAnsiColour(foreground);
    // Example: 0x9F gives foreground 15 and background 1, raised by 8 only when bright backgrounds
    // are on.
    look.background = PcToAnsiColour(background) + (blink && brightBackgrounds ? 8 : 0);
  } else if (colourCount == 8) {
    look.foreground = PcToAnsiColour(foreground & 7);
    look.background = PcToAnsiColour(background);
    look.bold = (foreground & 8) != 0;
  } else {
    look.bold = (foreground & 8) != 0;
    look.reverse = background != 0;
  }
  return look;
}

}  // namespace corvane
