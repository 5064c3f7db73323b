// corv.ini: settings that came after corv.cfg's fixed lines, kept beside it
// as "key=value" lines (mode 0600, rewritten whole). A missing file means
// the defaults. Lines this version does not know are written back as they
// were, so settings that a later version adds survive an older one.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

struct Preferences {
  bool iceColours = false;  // ice_colours: the blink bit as a bright background
};

// corv.ini in the folder of corv.cfg.
std::string PreferencesFilePath();

// Reads corv.ini; a missing or unreadable file, or a value that cannot be
// read, leaves the default for what it holds.
Preferences LoadPreferences();

// Rewrites corv.ini with values, keeping every other line. When the
// old file cannot be read (so its other lines would be lost) or the new one
// cannot be written, the old file stays as it was, the failure is shown in a
// message box and false returned.
bool SavePreferences(const Preferences& values);

// The reading and writing rules on their own: the values from the text of a
// file, and the text to write given the old one.
Preferences ReadPreferencesText(std::string_view text);
std::string PreferencesText(std::string_view oldText, const Preferences& values);

}  // namespace corvane
