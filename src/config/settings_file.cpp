#include "config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "config/config_editor.h"
#include "config/prompt_boxes.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/whole_file.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kPathLineLength = 60;
constexpr int kMacroLineLength = 80;
constexpr int kOtherLineLength = ShortString::kMaxLength;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kEndOfFile = 26;  // Ctrl-Z, the old end-of-text mark

ShortString settingsPath;
ShortString overridePath;

// The bytes of a settings file, one at a time, from memory or from an open
// file. A file is read in blocks and never held whole: a hand-edited file
// may be huge, and only its first 23 lines matter.
class ByteSource {
 public:
  explicit ByteSource(std::string_view bytes) : buffer_(bytes) {}
  ByteSource(int descriptor, const ShortString& path) : descriptor_(descriptor), path_(path) {}

  // The next byte, or -1 at the end.
  int Peek() {
    if (position_ == buffer_.size() && !Refill()) return -1;
    return static_cast<uint8_t>(buffer_[position_]);
  }
  void Skip() { ++position_; }

 private:
  bool Refill() {
    if (descriptor_ < 0) return false;
    for (;;) {
      ssize_t count = read(descriptor_, block_, sizeof block_);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) ExitWithIoError(path_.view(), errno);
      if (count == 0) {
        descriptor_ = -1;  // no more reads once the end was seen
        return false;
      }
      buffer_ = std::string_view(block_, static_cast<size_t>(count));
      position_ = 0;
      return true;
    }
  }

  std::string_view buffer_;
  size_t position_ = 0;
  int descriptor_ = -1;
  ShortString path_;
  char block_[4096] = {};
};

// One value line. CR LF (as the program writes), a lone LF (as editors on
// this system write) and a lone CR all end it, so a file edited by hand reads
// the same as one the program wrote; a last line without any end is a line
// too. Ctrl-Z ends the file, and past the end every line is empty.
// Characters beyond maxLength are dropped with the rest of the line.
ShortString ReadLine(ByteSource& source, int maxLength) {
  ShortString line;
  for (;;) {
    int byte = source.Peek();
    if (byte < 0 || byte == kEndOfFile) return line;  // Ctrl-Z stays, so it ends every later line
    source.Skip();
    if (byte == kLineFeed) return line;
    if (byte == kCarriageReturn) {
      if (source.Peek() == kLineFeed) source.Skip();
      return line;
    }
    if (line.size() < maxLength) line.push_back(static_cast<uint8_t>(byte));
  }
}

uint8_t ReadColour(ByteSource& source) {
  // Only the low byte of the number is kept: 300 is colour 44.
  return static_cast<uint8_t>(StrToIntOrZero(ReadLine(source, kOtherLineLength)) & 0xFF);
}

// Only the word "off" (any case, blanks around it) switches a setting off, so
// a damaged or missing line leaves it on.
bool ReadOnOff(ByteSource& source) {
  return !SameText(Trim(ReadLine(source, kOtherLineLength)), "off");
}

ShortString ReadPathLine(ByteSource& source) {
  ShortString path = ReadLine(source, kPathLineLength);
  // Received file names are appended to this directory, so it keeps its
  // separator even when the line used all 60 characters.
  if (!path.empty() && path[path.size() - 1] != '/') path += "/";
  return path;
}

void ReadSettings(ByteSource& source) {
  settings.downloadPath = ReadPathLine(source);

  settings.statusBarBackground = ReadColour(source);
  settings.helpHintColor = ReadColour(source);
  settings.clockColor = ReadColour(source);
  settings.statusColor = ReadColour(source);
  settings.vt100NormalColor = ReadColour(source);
  settings.vt100IntenseColor = ReadColour(source);

  for (ShortString& macro : settings.fkeyMacros) macro = ReadLine(source, kMacroLineLength);

  screen.TerminalTop = ReadOnOff(source) ? 2 : 1;
  settings.breakChecking = ReadOnOff(source);
  settings.binaryMode = ReadOnOff(source);
  settings.hidePasswords = ReadOnOff(source);
  settings.vt100FunctionKeys = ReadOnOff(source);

  // The name is kept as written ("ANSI" stays in capitals); only a name the
  // emulator does not know falls back to vt100.
  ShortString emulation = ReadLine(source, kOtherLineLength);
  if (!SameText(emulation, "vt100") && !SameText(emulation, "ansi") &&
      !SameText(emulation, "linux"))
    emulation = "vt100";
  settings.defaultEmulation = emulation;
}

void SetDefaultColours() {
  settings.statusBarBackground = 5;
  settings.helpHintColor = 9;
  settings.clockColor = 15;
  settings.statusColor = 13;
  settings.vt100NormalColor = 7;
  settings.vt100IntenseColor = 1;
}

int OpenForReading(const ShortString& path) {
  int descriptor;
  do {
    descriptor = open(path.str().c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

ShortString DefaultDownloadPath() {
  const std::string home = HomeDirectory();
  // Written without a final separator; loading adds it.
  ShortString path(home + "/Downloads");
  path.resize(std::min(path.size(), kPathLineLength));
  return path;
}

bool ReadDownloadPath(const ShortString& path, ShortString& downloadPath) {
  const int descriptor = OpenForReading(path);
  if (descriptor < 0) return false;
  ByteSource source(descriptor, path);
  downloadPath = ReadPathLine(source);
  close(descriptor);
  return true;
}

const ShortString& SettingsFilePath() {
  return settingsPath;
}

void SetSettingsFilePath(const ShortString& path) {
  overridePath = path;
  settingsPath = path;
}

void ReadSettingsText(std::string_view fileBytes) {
  ByteSource source(fileBytes);
  ReadSettings(source);
}

std::string SettingsFileText() {
  std::string text;
  auto line = [&text](std::string_view value) {
    text.append(value);
    text.append("\r\n");
  };
  auto onOff = [&line](bool on) { line(on ? "on" : "off"); };

  line(settings.downloadPath.view());
  for (uint8_t colour :
       {settings.statusBarBackground, settings.helpHintColor, settings.clockColor,
        settings.statusColor, settings.vt100NormalColor, settings.vt100IntenseColor})
    line(IntToStr(colour).view());
  for (const ShortString& macro : settings.fkeyMacros) line(macro.view());
  onOff(screen.TerminalTop != 1);
  onOff(settings.breakChecking);
  onOff(settings.binaryMode);
  onOff(settings.hidePasswords);
  onOff(settings.vt100FunctionKeys);
  line(settings.defaultEmulation.view());
  line("");
  line("----");
  line("Line #1  - Download Path");
  line("Line #2  - StatusBar Background Color {  1 thru 7  }");
  line("Line #3  - StatusBar ALT-Z Color      {  1 thru 15 }");
  line("Line #4  - StatusBar TIME Color       {  1 thru 15 }");
  line("Line #5  - StatusBar \"Status\" Color   {  1 thru 15 }");
  line("Line #6  - vt100 \"Normal\" Color       {  1 thru 7  }");
  line("Line #7  - vt100 \"Intense\" Color      {  1 thru 7  }");
  line("Line #8-17 - F-Key Macros");
  line("Line #18 - statusbar (on / off)");
  line("Line #19 - Break Checking (on / off)");
  line("Line #20 - Binary Mode (on / off)");
  line("Line #21 - Hide Passwords in Phonebook (on / off)");
  line("Line #22 - vt100 Function Keys (on / off)");
  line("Line #23 - Default terminal emulation type");
  return text;
}

bool SaveSettings() {
  if (settingsPath.empty()) return true;
  // Never truncated in place: a full disk or a lost power would leave the
  // user with no settings at all.
  int error = ReplaceFileWhole(settingsPath.str(), SettingsFileText());
  if (error == 0) return true;
  SaveFailedBox(settingsPath.view(), error);
  return false;
}

void LoadSettings(StatusBar& statusBar) {
  session.doorwayMode = false;
  session.loginName.clear();
  session.password.clear();
  SetDefaultColours();
  settings.vt100FunctionKeys = false;
  for (ShortString& macro : settings.fkeyMacros) macro.clear();

  settingsPath = overridePath.empty() ? ConfigDirectory() + "corv.cfg" : overridePath;
  int descriptor = OpenForReading(settingsPath);
  if (descriptor < 0) {
    // First start: the user confirms the defaults in the editor, which
    // creates the file when it is left.
    settings.downloadPath = DefaultDownloadPath();
    SetDefaultColours();
    settings.breakChecking = true;
    settings.hidePasswords = false;
    settings.binaryMode = false;
    ConfigEditor(statusBar);
    descriptor = OpenForReading(settingsPath);
    if (descriptor < 0) ExitWithIoError(settingsPath.view(), errno);
  }
  ByteSource source(descriptor, settingsPath);
  ReadSettings(source);
  close(descriptor);
}

}  // namespace corvane
