// Text at a screen position in given colours, for status rows and forms.
#pragma once

#include "util/short_string.h"

namespace corvane {

// Writes text as it is (control characters and "|" as their glyphs) on screen
// row y from column x (absolute, 1-based) in attribute fg + 16 * bg, without
// moving the cursor. Nothing wraps: cells beyond column 80 are dropped.
void WriteAt(int x, int y, const ShortString& text, int fg, int bg);

}  // namespace corvane
