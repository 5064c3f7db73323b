/*
 * Drives the configuration form with scripted keystrokes and checks what it draws, which settings
 * it changes and what it writes to the settings file. Each test queues its keys, calls
 * ConfigEditor, and then compares the shown rows and attributes, the settings, the saved file and
 * the count of unread keys. The form runs until it reads a leaving key, so every script ends with
 * Esc, q or Q. KeysWithAction lets a test change the filesystem between two reads, while the form
 * is still up.
 */
#include "config/config_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "screen/write_at.h"
#include "support/config_form_fixture.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"
#include "util/settings.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Keys that run a test's action after a given number of bytes were read,
// to change the world while the form is up.
class KeysWithAction : public ScriptedKeys {
 public:
  // The count is checked before the base read. With actionAfter 1, the action runs once one byte
  // has been handed out and before the second byte is returned.
  uint8_t NextKeyByte() override {
    if (reads == actionAfter && action) action();
    return ScriptedKeys::NextKeyByte();
  }
  // The default of -1, together with an empty action, makes these keys behave like plain scripted
  // keys.
  int actionAfter = -1;
  std::function<void()> action;
};

class ConfigEditorTest : public ConfigFormTest {
 protected:
  Terminal terminal_;

  void SetUp() override {
    ConfigFormTest::SetUp();
    // The path names the test's existing directory, so the missing-path warning stays blank unless
    // a test changes the path.
    settings.downloadPath = ShortString(dir.string() + "/");
    keys.ReplyWhenEmpty(27);  // a form that reads past the script is left
  }

  KeysWithAction keys;
};

// The path does not exist, so the warning row is drawn. The single Esc leaves at once, so the
// console holds the form as first drawn with these values.
TEST_F(ConfigEditorTest, ShowsTheFormWithTheValues) {
  settings.downloadPath = "/no/such/directory/at/all/";
  settings.breakChecking = false;
  settings.binaryMode = true;
  settings.defaultEmulation = "linux";
  keys.Type("\x1b");
  ConfigEditor(terminal_.statusBar);

  // Row 1 is expected to be the same byte repeated across all 80 columns.
  std::string dash(1, '\xc4');
  std::string expectedRow1;
  for (int i = 0; i < 80; ++i) expectedRow1 += dash;
  EXPECT_EQ(console.ShownRow(1), expectedRow1);
  EXPECT_EQ(console.ShownAttr(1, 1), 8);
  EXPECT_EQ(console.ShownRow(2).substr(0, 31), "      Corvane configurator    \xb3");
  EXPECT_EQ(console.ShownAttr(7, 2), 11);
  EXPECT_EQ(console.ShownAttr(8, 2), 3);
  EXPECT_EQ(console.ShownRow(3).substr(0, 32), "     " + std::string(25, '\xc4') + "\xd9 ");
  EXPECT_EQ(console.ShownRow(6).substr(10, 11), "misc config");
  EXPECT_EQ(console.ShownAttr(11, 6), 1);
  EXPECT_EQ(console.ShownRow(7).substr(6, 19), " " + std::string(17, '\xc4') + " ");

  // Rows 8 to 14 hold one setting each, in this order. The 25-character path is cut to its first
  // 20 characters in columns 30 to 49, with a marker byte in column 50.
  const std::vector<std::string> expected = {
      "                Status Bar : on                                                 ",
      "            bReak Checking : off                                                ",
      "        doWnload Directory : /no/such/directory/a\x1a                              ",
      "            Hide Passwords : off                                                ",
      "               Binary Mode : on                                                 ",
      "                VT100 Keys : off                                                ",
      "         Default Emulation : linux                                              ",
  };
  for (int row = 8; row <= 14; ++row) EXPECT_EQ(console.ShownRow(row), expected[row - 8]) << row;
  // Hot-key letters light cyan, the rest of each label cyan, values light blue.
  EXPECT_EQ(console.ShownAttr(17, 8), 11);
  EXPECT_EQ(console.ShownAttr(18, 8), 3);
  EXPECT_EQ(console.ShownAttr(14, 9), 11);   // the R of bReak
  EXPECT_EQ(console.ShownAttr(11, 10), 11);  // the W of doWnload
  EXPECT_EQ(console.ShownAttr(28, 14), 3);
  EXPECT_EQ(console.ShownAttr(30, 8), 9);
  EXPECT_EQ(console.ShownAttr(50, 10), 12);  // the more arrow

  EXPECT_EQ(console.ShownRow(16).substr(7),
            "( its probably best to leave binary mode off, unless your having         ");
  EXPECT_EQ(console.ShownRow(17).substr(9),
            "problems transfering files..  Corvane has auto-binary mode!    )       ");
  // This warning appears only because the path set above does not exist.
  EXPECT_EQ(console.ShownRow(19).substr(15, 50),
            "warning: specified download path does not exist!! ");
  EXPECT_EQ(console.ShownAttr(16, 19), 12);
  EXPECT_EQ(console.ShownRow(21).substr(23, 36), "Press <ESC> to Quit & Save changes! ");
  EXPECT_EQ(console.ShownAttr(24, 21), 15);
  EXPECT_EQ(console.ShownAttr(30, 21), 7);
  EXPECT_EQ(console.ShownAttr(35, 21), 15);
  // The hint row under it says which letters are the keys.
  EXPECT_EQ(console.ShownRow(23).substr(16, 44), "Press a bright letter to change its setting.");
  EXPECT_EQ(console.ShownAttr(25, 23), 11);
  EXPECT_EQ(console.lastCursor, CursorSize::kHidden);  // hidden while a key is awaited
}

// Each case starts from reset settings with the window top at row 2. From vt100 the emulation goes
// to ansi, then linux, then back to vt100. So three presses of D return to vt100, four land on
// ansi, and lower-case d counts the same.
TEST_F(ConfigEditorTest, HotKeysInEitherCase) {
  struct Case {
    const char* name;
    std::function<void(ScriptedKeys&)> script;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"letters, lower case too", [](ScriptedKeys& k) { k.Type("bvrhs"); },
       [] {
         EXPECT_TRUE(settings.binaryMode);
         EXPECT_TRUE(settings.vt100FunctionKeys);
         EXPECT_FALSE(settings.breakChecking);
         EXPECT_TRUE(settings.hidePasswords);
         EXPECT_EQ(screen.TerminalTop, 1);
       }},
      {"other keys do nothing",
       [](ScriptedKeys& k) {
         k.Type("xz1 \r");
         k.Extended(80);  // Down
       },
       [] {
         EXPECT_FALSE(settings.binaryMode);
         EXPECT_TRUE(settings.breakChecking);
         EXPECT_EQ(screen.TerminalTop, 2);
       }},
      {"D four times from vt100", [](ScriptedKeys& k) { k.Type("DDDD"); },
       [] { EXPECT_EQ(settings.defaultEmulation, "ansi"); }},
      {"D three times from vt100", [](ScriptedKeys& k) { k.Type("ddd"); },
       [] { EXPECT_EQ(settings.defaultEmulation, "vt100"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings and screen are reset inside the loop so one case's toggles do not carry into the
    // next. The path is pointed back at the test directory.
    ResetSettings();
    settings.downloadPath = ShortString(dir.string() + "/");
    ResetScreen();
    SetWindow(1, 2, 80, 25);
    c.script(keys);
    keys.Type("\x1b");
    ConfigEditor(terminal_.statusBar);
    c.check();
    // Zero unread keys shows the form consumed every queued key, including the final Esc.
    EXPECT_EQ(keys.Remaining(), 0u);
  }
}

// A key without a character is that key, never the letter with its scan
// code: every one of them (arrows, Home, End, PgUp, PgDn, Ins, Del, the
// F-keys, Alt-letters, ...) leaves every setting as it was and the form up.
TEST_F(ConfigEditorTest, NoKeyWithoutACharacterChangesASetting) {
  // The settings are captured as file text once. Each pass must leave both the in-memory settings
  // and the file written on leaving equal to this text.
  const std::string unchanged = SettingsFileText();
  // Each pass queues one extended key, then x and Esc. Because the x is consumed, no extended key
  // closed the form.
  for (int code = 1; code <= 255; ++code) {
    SCOPED_TRACE(testing::Message() << "scan code " << code);
    keys.Extended(static_cast<uint8_t>(code));
    keys.Type("x");  // read only while the form is still up
    keys.Type("\x1b");
    ConfigEditor(terminal_.statusBar);
    EXPECT_EQ(SettingsFileText(), unchanged);
    EXPECT_EQ(SavedFile(), unchanged);
    EXPECT_EQ(keys.Remaining(), 0u);
  }
}

// The current emulation is matched without regard to case, so ANSI moves on to the entry after
// ansi, which is linux.
TEST_F(ConfigEditorTest, EmulationSpelledInCapitalsCyclesOn) {
  settings.defaultEmulation = "ANSI";
  keys.Type("D\x1b");
  ConfigEditor(terminal_.statusBar);
  EXPECT_EQ(settings.defaultEmulation, "linux");
}

// Junk is written to the file first, so an equal file afterwards proves that leaving wrote it anew
// even though no setting changed.
TEST_F(ConfigEditorTest, QAndEscLeaveAndAlwaysSave) {
  struct Case {
    const char* name;
    std::function<void(ScriptedKeys&)> leave;
  };
  const Case cases[] = {
      {"q", [](ScriptedKeys& k) { k.Type("q"); }},
      {"Q", [](ScriptedKeys& k) { k.Type("Q"); }},
      {"Esc", [](ScriptedKeys& k) { k.Type("\x1b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary) << "junk\r\n";
    c.leave(keys);
    keys.Type("b");  // must be left unread
    ConfigEditor(terminal_.statusBar);
    // One key is still unread. ReadKey drains that b so the next pass starts empty, and binaryMode
    // staying false shows the b was never applied.
    EXPECT_EQ(keys.Remaining(), 1u);
    ReadKey();
    EXPECT_FALSE(settings.binaryMode);
    EXPECT_EQ(SavedFile(), SettingsFileText());
  }
}

// W opens the path field, the typed keys edit it, and Enter or Esc closes it. The last Esc then
// leaves the form. In the Esc case the typed abc is dropped and only the separator is added. Five
// backspaces empty "/tmp/", and the empty path gets no separator. Of 70 q's only 60 are kept,
// giving 61 characters with the separator. After a 25-character path is erased, "/" shows alone
// followed by dots, so no old characters remain in the field.
TEST_F(ConfigEditorTest, DownloadDirectoryField) {
  struct Case {
    const char* name;
    std::string initial;
    std::string typed;
    std::string result;
    std::string shown;  // columns 30 to 50 of row 10 when the form was left
    bool warning;
  };
  const std::string existing = dir.string();
  const std::string longPath(70, 'q');
  const std::vector<Case> cases = {
      {"a blank in front, no separator", "/x/", std::string(3, '\b') + " " + existing + "\r",
       existing + "/", (existing + "/").substr(0, 20) + "\x1a", false},
      {"Esc keeps the path and adds its separator", existing, "abc\x1b", existing + "/",
       (existing + "/").substr(0, 20) + "\x1a", false},
      {"emptied", "/tmp/", "\b\b\b\b\b\r", "", std::string(20, '.') + " ", true},
      {"a short path after a long one", "/var/spool/corvane/files/", std::string(25, '\b') + "/\r",
       "/", "/" + std::string(19, '.') + " ", false},
      {"the whole 60 characters", "", longPath + "\r", std::string(60, 'q') + "/",
       std::string(20, 'q') + "\x1a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.downloadPath = ShortString(c.initial);
    keys.Type("w");
    keys.Type(c.typed);
    keys.Type("\x1b");
    ConfigEditor(terminal_.statusBar);
    EXPECT_EQ(settings.downloadPath, c.result);
    EXPECT_EQ(console.ShownRow(10).substr(29, 21), c.shown);
    EXPECT_EQ(
        console.ShownRow(19).substr(15, 49),
        c.warning ? "warning: specified download path does not exist!!" : std::string(49, ' '));
    EXPECT_EQ(keys.Remaining(), 0u);
  }
}

// Existence is checked on each redraw, not once. The action records the warning before the second
// key and then creates the directory, and the next redraw clears the warning.
TEST_F(ConfigEditorTest, TheDirectoryIsLookedForOnEveryPass) {
  fs::path later = dir / "later";
  settings.downloadPath = ShortString(later.string() + "/");
  keys.Type("xx\x1b");
  std::string warningWhileMissing;
  keys.actionAfter = 1;
  keys.action = [&] {
    warningWhileMissing = console.ShownRow(19).substr(15, 7);
    fs::create_directory(later);
  };
  ConfigEditor(terminal_.statusBar);
  EXPECT_EQ(warningWhileMissing, "warning");
  EXPECT_EQ(console.ShownRow(19).substr(15, 7), "       ");

  // A file of that name is not a directory.
  fs::remove(later);
  std::ofstream(later) << "x";
  keys.Type("\x1b");
  ConfigEditor(terminal_.statusBar);
  EXPECT_EQ(console.ShownRow(19).substr(15, 7), "warning");
}

// Leaving must restore the terminal text, cursor position, attribute and visible cursor. The
// window top moves only when S was pressed an odd number of times.
TEST_F(ConfigEditorTest, LeavingRestoresTheScreenAndSwitchesTheStatusBar) {
  struct Case {
    const char* name;
    int topBefore;
    const char* keys;
    int topAfter;
    bool barRedrawn;
  };
  const Case cases[] = {
      {"S twice with the bar shown", 2, "ss", 2, false},
      {"S once hides the bar", 2, "s", 1, true},
      {"S once shows the bar", 1, "S", 2, true},
      {"no change", 1, "", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreen();
    screen.TerminalTop = c.topBefore;
    SetWindow(1, c.topBefore, 80, 25);
    WriteAt(1, 1, "row one marker", 14, 0);
    WriteAt(1, 10, "terminal text", 7, 0);
    screen.CurrentAttr = 0x1E;
    // The row is relative to the window top. With top 2 the window row is 9, and with top 1 it is
    // 10, so both land on screen row 10.
    MoveCursor(5, 10 - c.topBefore + 1);  // screen row 10
    keys.Type(c.keys);
    keys.Type("\x1b");
    ConfigEditor(terminal_.statusBar);

    EXPECT_EQ(screen.TerminalTop, c.topAfter);
    EXPECT_EQ(screen.OutputWindow, (WindowRect{1, c.topAfter, 80, 25}));
    EXPECT_EQ(ScreenRowText(10).substr(0, 13), "terminal text");
    EXPECT_EQ(screen.cursorRow, 10);
    EXPECT_EQ(screen.cursorColumn, 5);
    EXPECT_EQ(screen.CurrentAttr, 0x1E);
    EXPECT_TRUE(CursorVisible());
    // Row 1 is redrawn only when the bar setting changed. Otherwise the marker written there
    // survives.
    bool markerKept = ScreenRowText(1).substr(0, 14) == "row one marker";
    EXPECT_EQ(markerKept, !c.barRedrawn);
    // When the bar was hidden, row 1 becomes part of the terminal and is left blank.
    if (c.barRedrawn && c.topAfter == 1) {
      EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));
    }
  }
}

}  // namespace
}  // namespace corvane
