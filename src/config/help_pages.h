// The two stored pages of the help screen, full-screen images drawn once.
#pragma once

#include "util/screen_types.h"

namespace corvane {

// Page 1 or 2, built on first use.
const ScreenImage& HelpPage(int page);

// Writes the lines that are renewed in the stored pages on every opening of
// the help screen: the two lines naming the program and the Alt-Q and Insert
// lines.
void RefreshHelpPages();

}  // namespace corvane
