// Small pop-up boxes opened over whatever is on screen. Each saves the screen
// in its own slot first and restores it when it closes; they sit in the
// terminal window, so one row lower while the status bar is shown.
#pragma once

#include <string>
#include <string_view>

#include "util/short_string.h"

namespace corvane {

// The answer a yes/no box starts on, which Enter alone takes.
enum class Preselect { kYes, kNo };

// A question or a field's label as every prompt shows it: after the small
// block emblem, in light blue.
ShortString PromptText(std::string_view question);

// Asks a yes/no question (slot 2); Yes is preselected unless the caller asks
// for No (a question whose Yes destroys a file). Y, N, Esc (no), Left/K and
// Right/M (move) and Enter (the selected answer) are its keys; other keys,
// and keys without a character whose scan code is a letter, do nothing.
// keepCursorSize hides the cursor while the box is up and brings back its
// former size.
bool YesNoBox(const ShortString& prompt, bool keepCursorSize,
              Preselect preselect = Preselect::kYes);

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

// The most characters a message box shows with its frame still on the
// screen.
constexpr int kMessageBoxRoom = 63;

// A path as it fits in room characters: when it is longer, its start gives
// way to "...", so the file's own name stays readable. Bytes of the path
// that are UTF-8 are shown as their code page glyphs.
ShortString FittedPath(std::string_view path, int room);

// Before a file the user named is written: true when nothing is there, or
// when the user answers Yes to "File exists! Replace it" (No preselected, so
// Enter keeps the file). A folder under the name is never replaced: the
// message box says so and false comes back.
bool MayWriteFile(const std::string& path);

// Shows text followed by "on" or "off" for a second or until a key (slot 1).
// Installed as the emulator's notice routine at start-up.
void ToggleNotice(std::string_view text, bool on);

// Marks a text cut to fit its field: a light red arrow at column/row in the
// current background, the foreground then set to colourAfter; or a blank.
void MoreArrow(bool show, int column, int row, int colourAfter);

}  // namespace corvane
