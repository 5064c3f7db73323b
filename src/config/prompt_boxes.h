// Small pop-up boxes opened over whatever is on screen. Each saves the screen
// in its own slot first and restores it when it closes; they sit in the
// terminal window, so one row lower while the status bar is shown.
#pragma once

#include <string_view>

#include "util/short_string.h"

namespace corvane {

// Asks a yes/no question (slot 2); Yes is preselected. keepCursorSize hides
// the cursor while the box is up and brings back its former size.
bool YesNoBox(const ShortString& prompt, bool keepCursorSize);

// The cyan frame every one-line prompt sits in: window column 13, rows 9-11
// of the terminal window, on black (the yes/no box, the host prompt, the
// grab file name). Sets the window to the terminal area first.
void DrawPromptFrame();

// Shows one line for two seconds or until a key is pressed (slot 3).
void MessageBox(const ShortString& text);

// The message box for a file that could not be saved: its name (without the
// folder) and the system's reason, e.g. "Could not save corv.cfg: No space
// left on device".
void SaveFailedBox(std::string_view path, int errorNumber);

// Shows text followed by "on" or "off" for a second or until a key (slot 1).
// Installed as the emulator's notice routine at start-up.
void ToggleNotice(std::string_view text, bool on);

// Marks a text cut to fit its field: a light red arrow at column/row in the
// current background, the foreground then set to colourAfter; or a blank.
void MoreArrow(bool show, int column, int row, int colourAfter);

}  // namespace corvane
