#include "screen/status_bar.h"

namespace corvane {

// Row 1 is kept free for the status bar; its contents and clock come later.
void UpdateClock() {}
void ShowStatusBar(bool) {}

}  // namespace corvane
