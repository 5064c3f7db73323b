// corv.cfg: the settings as 23 positional value lines and a comment block.
#pragma once

#include <string>
#include <string_view>

#include "util/short_string.h"

namespace corvane {

class StatusBar;

// Path of corv.cfg, formed by LoadSettings (empty before).
const ShortString& SettingsFilePath();

// Points LoadSettings and SaveSettings at another file (tests keep their
// files in a scratch directory this way); an empty path goes back to
// corv.cfg in the configuration directory.
void SetSettingsFilePath(const ShortString& path);

// The configuration part of start-up: resets the session values the file
// does not hold, reads corv.cfg into `settings` (running the configuration
// editor on defaults first when the file is missing), and ends the program
// with the input/output error report when the file still cannot be read.
void LoadSettings(StatusBar& statusBar);

// Rewrites corv.cfg whole from `settings` (39 lines) through a temporary
// file, so a failed save leaves the old file as it was; the failure is shown
// in a message box and false returned.
bool SaveSettings();

// The download path as the settings file at path would load it (with its
// final "/"), read without changing anything; false when the file cannot be
// read, as before the first start has written it.
bool ReadDownloadPath(const ShortString& path, ShortString& downloadPath);
// The download path a first start offers: $HOME/Downloads.
ShortString DefaultDownloadPath();

// The reading rules on their own, for tests and the fuzz target: fills
// `settings` (and the status-bar row choice) from the bytes of a file. The
// download path comes out with a final "/" unless empty, so it may hold one
// character more than the 60 a line gives it.
void ReadSettingsText(std::string_view fileBytes);
// The 39 lines SaveSettings writes, as one text with CR LF line ends.
std::string SettingsFileText();

}  // namespace corvane
