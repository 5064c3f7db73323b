// The two pages of the help screen, full-screen images.
#pragma once

#include "util/screen_types.h"

namespace corvane {

// Page 1 or 2, with the lines naming the program and the Alt-Q and Insert
// lines as they read today.
ScreenImage HelpPage(int page);

}  // namespace corvane
