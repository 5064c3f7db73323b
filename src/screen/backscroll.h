// The backscroll history, its viewer and the rectangular screen grab.
#pragma once

#include "util/short_string.h"

namespace corvane {

void ShowBackscroll();
// Marks and grabs a rectangle of the screen.
void GrabText();
// Sends the grabbed lines on the connection.
void PasteGrab();
// Writes the grabbed lines to the file, CR LF after each; false when nothing
// was grabbed or the file could not be written.
bool SaveGrab(const ShortString& fileName);

}  // namespace corvane
