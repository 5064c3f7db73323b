// Alt-Z: two pages of key help over the whole screen. Space turns the page;
// any other key closes the screen and is used up by it.
#include "config/help_screen.h"

#include <cstdint>

#include "config/help_pages.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace corvane {

void HelpScreen() {
  SaveScreen(2);
  SetWindow(1, 1, 80, 25);
  HideCursor();

  constexpr uint8_t kSpace = ' ';
  uint8_t key = 0;
  do {
    ShowImage(HelpPage(1));
    key = ReadKey();
    if (key == kSpace) {
      ShowImage(HelpPage(2));
      key = ReadKey();
    }
    // An extended key is taken whole, so its scan code does not reach
    // terminal mode afterwards. The scan code then counts as a character:
    // Alt-D has the code of a blank and turns back to page 1 like Space.
    if (key == 0) key = ReadKey();
  } while (key == kSpace);

  RestoreScreen(2);
  ShowCursor();
}

}  // namespace corvane
