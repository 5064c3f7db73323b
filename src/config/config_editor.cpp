#include "config/config_editor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/prompt_boxes.h"
#include "config/settings_file.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/write_at.h"
#include "util/colours.h"
#include "util/cp437.h"
#include "util/key_codes.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kValueColumn = 30;
constexpr int kPathRow = 10;
constexpr int kPathWidth = 20;
constexpr int kPathMaxLength = 60;
constexpr int kWarningRow = 19;
constexpr int kWarningColumn = 16;

void Put(ScreenImage& image, int column, int row, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    if (column > kScreenColumns) return;
    ScreenCell& cell = image[(row - 1) * kScreenColumns + (column - 1)];
    cell.character = static_cast<uint8_t>(c);
    cell.attribute = attribute;
    ++column;
  }
}

void PutRepeated(ScreenImage& image, int column, int row, int count, uint8_t character,
                 uint8_t attribute) {
  Put(image, column, row, std::string(count, static_cast<char>(character)), attribute);
}

// The form itself never changes, so it is drawn once and then shown whole;
// only the values are written over it on every pass.
ScreenImage BuildEditorImage() {
  ScreenImage image{};
  PutRepeated(image, 1, 1, kScreenColumns, kBoxHorizontal, kDarkGrey);

  Put(image, 7, 2, "Corvane configurator", kCyan);
  Put(image, 7, 2, "C", kLightCyan);
  Put(image, 15, 2, "c", kLightCyan);
  PutRepeated(image, 31, 2, 1, kBoxVertical, kLightGrey);
  PutRepeated(image, 6, 3, 25, kBoxHorizontal, kLightGrey);
  PutRepeated(image, 31, 3, 1, kBoxBottomRight, kLightGrey);

  Put(image, 11, 6, "misc config", kBlue);
  PutRepeated(image, 8, 7, 17, kBoxHorizontal, kCyan);

  struct Label {
    std::string_view text;
    int hotKey;  // index of the letter that is the key
  };
  constexpr Label kLabels[] = {
      {"Status Bar :", 0},        {"bReak Checking :", 1}, {"doWnload Directory :", 2},
      {"Hide Passwords :", 0},    {"Binary Mode :", 0},    {"VT100 Keys :", 0},
      {"Default Emulation :", 0},
  };
  int row = 8;
  for (const Label& label : kLabels) {
    // Right-aligned: every colon stands in column 28.
    int column = 29 - static_cast<int>(label.text.size());
    Put(image, column, row, label.text, kCyan);
    Put(image, column + label.hotKey, row, label.text.substr(label.hotKey, 1), kLightCyan);
    ++row;
  }
  PutRepeated(image, kValueColumn, kPathRow, kPathWidth, '.', kBlue);

  Put(image, 8, 16, "( its probably best to leave binary mode off, unless your having", kCyan);
  Put(image, 10, 17, "problems transfering files..  Corvane has auto-binary mode!    )", kCyan);
  Put(image, 24, 21, "Press <ESC> to Quit & Save changes!", kWhite);
  Put(image, 30, 21, "<ESC>", kLightGrey);
  // A first-time user cannot guess that the bright letters are the keys.
  Put(image, 17, 23, "Press a bright letter to change its setting.", kCyan);
  Put(image, 25, 23, "bright letter", kLightCyan);
  return image;
}

bool DirectoryExists(const ShortString& path) {
  struct stat info {};
  return !path.empty() && stat(path.str().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const char* OnOff(bool on) {
  // The trailing blank wipes the last letter of "off".
  return on ? "on " : "off";
}

void ShowValues() {
  WriteAt(kValueColumn, 8, OnOff(screen.TerminalTop != 1), kLightBlue, kBlack);
  WriteAt(kValueColumn, 9, OnOff(settings.breakChecking), kLightBlue, kBlack);

  // The path's cells are filled up with the field's dots, so a shorter path
  // never shows the tail of a longer one.
  int shown = std::min(settings.downloadPath.size(), kPathWidth);
  WriteAt(kValueColumn, kPathRow, ShortString(settings.downloadPath.view().substr(0, shown)),
          kLightBlue, kBlack);
  if (shown < kPathWidth)
    WriteAt(kValueColumn + shown, kPathRow, ShortString(std::string(kPathWidth - shown, '.')),
            kBlue, kBlack);
  MoreArrow(settings.downloadPath.size() > kPathWidth, kValueColumn + kPathWidth, kPathRow,
            kLightBlue);

  WriteAt(kValueColumn, 11, OnOff(settings.hidePasswords), kLightBlue, kBlack);
  WriteAt(kValueColumn, 12, OnOff(settings.binaryMode), kLightBlue, kBlack);
  WriteAt(kValueColumn, 13, OnOff(settings.vt100FunctionKeys), kLightBlue, kBlack);
  WriteAt(kValueColumn, 14, settings.defaultEmulation + "   ", kLightBlue, kBlack);

  // Checked on every pass: the directory may be created while the form is up.
  WriteAt(kWarningColumn, kWarningRow,
          DirectoryExists(settings.downloadPath)
              ? ShortString(std::string(49, ' '))
              : ShortString("warning: specified download path does not exist!!"),
          kLightRed, kBlack);
}

void NextEmulation() {
  ShortString& emulation = settings.defaultEmulation;
  if (SameText(emulation, "vt100"))
    emulation = "ansi";
  else if (SameText(emulation, "ansi"))
    emulation = "linux";
  else
    emulation = "vt100";
}

void EditDownloadPath() {
  ShortString path = Trim(ReadLineField(kPathWidth, kPathMaxLength, kValueColumn, kPathRow,
                                        kLightBlue, kBlue, '.', settings.downloadPath));
  path.resize(std::min(path.size(), kPathMaxLength));
  if (!path.empty() && path[path.size() - 1] != '/') path += "/";
  settings.downloadPath = path;
}

uint8_t UpperCaseKey(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 32) : key;
}

}  // namespace

void ConfigEditor(StatusBar& statusBar) {
  static const ScreenImage image = BuildEditorImage();
  const int topOnEntry = screen.TerminalTop;
  SaveScreen(2);
  SetWindow(1, 1, 80, 25);
  ShowImage(image);

  for (;;) {
    HideCursor();
    SetForeground(kLightBlue);
    SetBackground(kBlack);
    ShowValues();
    // Only the bright letters change a setting: a key without a character
    // (an arrow, Ins, Del, a function key) is never read as the letter with
    // its scan code, so it leaves every setting as it was.
    const WholeKey key = ReadWholeKey();
    ShowCursor();
    if (key.Is(kEsc) || key.IsLetter('Q')) break;
    if (key.extended) continue;
    switch (UpperCaseKey(key.code)) {
      case 'B':
        settings.binaryMode = !settings.binaryMode;
        break;
      case 'D':
        NextEmulation();
        break;
      case 'V':
        settings.vt100FunctionKeys = !settings.vt100FunctionKeys;
        break;
      case 'W':
        EditDownloadPath();
        break;
      case 'R':
        settings.breakChecking = !settings.breakChecking;
        break;
      case 'H':
        settings.hidePasswords = !settings.hidePasswords;
        break;
      case 'S':
        screen.TerminalTop = screen.TerminalTop == 1 ? 2 : 1;
        break;
      default:
        break;
    }
  }

  SaveSettings();
  // The saved screen is put back under the status-bar layout it was saved
  // with, so the cursor returns to its own screen row; ShowStatusBar then
  // switches to the new layout and keeps the cursor on that row.
  const int topChosen = screen.TerminalTop;
  screen.TerminalTop = topOnEntry;
  SetWindow(1, screen.TerminalTop, 80, 25);
  RestoreScreen(2);
  if (topChosen != topOnEntry) statusBar.ShowStatusBar(topChosen == 2);
  ShowCursor();
}

}  // namespace corvane
