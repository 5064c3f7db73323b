/*
 * Turns corv.ini text into Preferences and back. Lines splits a file into lines, KeyOf picks the
 * key and value out of each, and OnOff reads the value. ReadPreferencesText and PreferencesText
 * hold the rules with no file access. LoadPreferences and SavePreferences add the reading and
 * writing around them, and both find the file through PreferencesFilePath.
 */
#include "config/preferences_file.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "config/prompt_boxes.h"
#include "config/settings_file.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr std::string_view kIceColoursKey = "ice_colours";

// Strips blanks and tabs from both ends, and a carriage return from the end.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The file's lines without their line ends; a last line without one counts.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CRLF line loses its CR. "a\r\nb\n" gives "a" and "b", with no empty line after a final
    // line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The key of a "key = value" line; nothing for comments and other lines.
std::optional<std::string_view> KeyOf(std::string_view line, std::string_view* value = nullptr) {
  std::string_view trimmed = Trim(line);
  // Lines starting with '#' or ';' are comments and have no key.
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') return std::nullopt;
  size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // value is written only when a key is found, so the caller's value is otherwise untouched.
  if (value != nullptr) *value = Trim(trimmed.substr(equals + 1));
  return Trim(trimmed.substr(0, equals));
}

std::optional<bool> OnOff(std::string_view value) {
  for (std::string_view on : {"on", "yes", "true", "1"})
    if (SameText(ShortString(value), ShortString(on))) return true;
  for (std::string_view off : {"off", "no", "false", "0"})
    if (SameText(ShortString(value), ShortString(off))) return false;
  // Any other word returns nothing, so the caller keeps its default.
  return std::nullopt;
}

std::string IceColoursLine(const Preferences& values) {
  return std::string(kIceColoursKey) + "=" + (values.iceColours ? "on" : "off");
}

}  // namespace

std::string PreferencesFilePath() {
  std::string folder = SettingsFilePath().str();
  if (folder.empty()) folder = ConfigDirectory().str();
  size_t slash = folder.rfind('/');
  // Keeps the folder up to its last slash: "/x/corv.cfg" becomes "/x/corv.ini". With no slash, the
  // bare name "corv.ini" is used.
  folder.erase(slash == std::string::npos ? 0 : slash + 1);
  return folder + "corv.ini";
}

Preferences ReadPreferencesText(std::string_view text) {
  Preferences values;
  for (std::string_view line : Lines(text)) {
    std::string_view value;
    std::optional<std::string_view> key = KeyOf(line, &value);
    if (!key || !SameText(ShortString(*key), ShortString(kIceColoursKey))) continue;
    // A later readable line overwrites an earlier one, so the last valid ice_colours wins.
    if (std::optional<bool> on = OnOff(value)) values.iceColours = *on;
  }
  return values;
}

std::string PreferencesText(std::string_view oldText, const Preferences& values) {
  std::string text;
  bool iceWritten = false;
  if (oldText.empty()) text = "# Corvane settings beside corv.cfg: key=value, one a line\n";
  for (std::string_view line : Lines(oldText)) {
    std::optional<std::string_view> key = KeyOf(line);
    if (key && SameText(ShortString(*key), ShortString(kIceColoursKey))) {
      if (iceWritten) continue;  // a repeated key would contradict the new value
      text += IceColoursLine(values);
      iceWritten = true;
    } else {
      text += line;
    }
    // Every line gets a line end, including an old last line that had none.
    text += '\n';
  }
  if (!iceWritten) text += IceColoursLine(values) + "\n";
  return text;
}

Preferences LoadPreferences() {
  std::string text;
  // Any read error gives the defaults.
  return ReadWholeFile(PreferencesFilePath(), text) == 0 ? ReadPreferencesText(text)
                                                         : Preferences{};
}

bool SavePreferences(const Preferences& values) {
  const std::string path = PreferencesFilePath();
  std::string oldText;
  int error = ReadWholeFile(path, oldText);
  // A missing file counts as empty, so the first save creates it; any other read error skips the
  // write.
  if (error == ENOENT) {
    oldText.clear();
    error = 0;
  }
  if (error == 0) error = ReplaceFileWhole(path, PreferencesText(oldText, values));
  if (error == 0) return true;
  SaveFailedBox(path, error);
  return false;
}

}  // namespace corvane
