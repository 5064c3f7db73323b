/*
 * Tests the F-key macro support. ExpandTokens replaces ^M, ^J, ^L and ^P, in either letter case,
 * with a carriage return, a line feed, the session login name and the password; HasToken reports
 * whether any of them appears; MacroEditor lists, edits and saves the ten macros. The editor tests
 * drive it with scripted keys, read back the rows and colours the console last showed, and then
 * check the settings and the saved file. Expanded text is held to 255 characters, and the cut
 * cases show that the order in which token kinds are expanded decides what survives at that limit.
 */
#include "config/macros.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "support/config_form_fixture.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

TEST(ExpandTokensTest, Cases) {
  // Login and password go into the session before each expansion, and expanded is the whole
  // expected result.
  struct Case {
    const char* name;
    std::string login, password, text, expanded;
  };
  // Ten ^L tokens with this 30-character login would make 300 characters, so the case checks that
  // the result stops at 255.
  const std::string login30(30, 'n');
  const std::vector<Case> cases = {
      {"word and carriage return", "", "", "ANSI^M", "ANSI\r"},
      {"lower-case tokens", "ann", "", "^l^m", "ann\r"},
      {"two carriage returns", "", "", "^M^M", "\r\r"},
      {"line feed", "", "", "a^Jb^j", "a\nb\n"},
      {"login, empty password", "abcde", "", "^L^M^P^M", "abcde\r\r"},
      {"password", "ann", "s3cret", "^P^M", "s3cret\r"},
      {"other letters and a lone caret", "ann", "pw", "^X^a^^1 end^", "^X^a^^1 end^"},
      {"several logins", "ab", "", "^L-^L-^l", "ab-ab-ab"},
      {"login holding tokens is sent as it is", "^L^p^M", "x^P", "^L ^P ^M", "^L^p^M x^P \r"},
      {"an inserted caret starts no token", "ab^", "", "^LM", "ab^M"},
      {"an empty login joins its neighbours", "", "", "^^LM", "\r"},
      {"many logins cut at 255", login30, "",
       [] {
         std::string text;
         for (int i = 0; i < 10; ++i) text += "^L";
         return text;
       }(),
       std::string(255, 'n')},
      // The line feed comes last in a pass: the login grows the text first
      // and cuts the token in half, so the caret is all that is left of it.
      {"the pass order decides the cut", login30, "", "^L" + std::string(224, 'x') + "^J",
       login30 + std::string(224, 'x') + "^"},
      {"a carriage return comes first and survives", login30, "",
       "^L" + std::string(224, 'x') + "^M", login30 + std::string(224, 'x') + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.loginName = ShortString(c.login);
    session.password = ShortString(c.password);
    EXPECT_EQ(ExpandTokens(ShortString(c.text)).str(), c.expanded);
  }
  // The session is reset so that the login and password set here do not carry into later tests.
  ResetSession();
}

TEST(HasTokenTest, Cases) {
  for (const char* text : {"^M", "a^mb", "^l", "x^P", "^j"}) EXPECT_TRUE(HasToken(text)) << text;
  // A lone caret, a caret at the end, an unknown letter, a caret split from its letter, and raw
  // control characters all count as no token.
  for (const char* text : {"", "^", "M^", "^X", "^ M", "\r\n"})
    EXPECT_FALSE(HasToken(text)) << text;
}

class MacroEditorTest : public ConfigFormTest {
 protected:
  void SetUp() override {
    ConfigFormTest::SetUp();
    // Esc is the reply to reads past the script and ends the editor instead of leaving it waiting.
    keys.ReplyWhenEmpty(27);
  }

  // Console rows are compared as full 80-column strings, so the expected text is padded with
  // blanks.
  static std::string Pad(std::string text) {
    text.resize(80, ' ');
    return text;
  }

  ScriptedKeys keys;
};

TEST_F(MacroEditorTest, ListsTheMacrosAndTheTokens) {
  settings.fkeyMacros[0] = "ann^M";
  settings.fkeyMacros[9] = "^P^M";
  keys.Type("\x1b");
  MacroEditor();

  EXPECT_EQ(console.ShownRow(1), Pad("[ F-Key Macro Listing / Edit ]"));
  // Bright white on background 3, with the background held in the high four bits.
  EXPECT_EQ(console.ShownAttr(1, 1), 15 + 16 * 3);
  EXPECT_EQ(console.ShownRow(2), Pad(""));
  EXPECT_EQ(console.ShownRow(3), Pad("F1  - ann^M"));
  EXPECT_EQ(console.ShownRow(4), Pad("F2  - (none)"));
  EXPECT_EQ(console.ShownRow(11), Pad("F9  - (none)"));
  EXPECT_EQ(console.ShownRow(12), Pad("F10 - ^P^M"));
  // In a macro row the F-key label is in colour 7, and the macro text from column 7 on is in
  // colour 15.
  EXPECT_EQ(console.ShownAttr(1, 3), 7);
  EXPECT_EQ(console.ShownAttr(7, 3), 15);
  EXPECT_EQ(console.ShownRow(13), Pad(""));
  EXPECT_EQ(console.ShownRow(15), Pad("^M Is equal to Carriage Return (enter)"));
  EXPECT_EQ(console.ShownRow(16), Pad("^L Is the current \"Login\" name"));
  EXPECT_EQ(console.ShownRow(17), Pad("^P Is the current \"Password\""));
  EXPECT_EQ(console.ShownRow(18), Pad(""));
  EXPECT_EQ(console.ShownRow(19), Pad(std::string(23, ' ') + "Press <ESC> to quit & save Macros!"));
  EXPECT_EQ(console.ShownAttr(1, 15), 11);
  EXPECT_EQ(console.ShownAttr(4, 15), 3);
  EXPECT_EQ(console.ShownAttr(24, 19), 15);
  // The cursor is hidden while the listing is up.
  EXPECT_EQ(console.lastCursor, CursorSize::kHidden);
}

TEST_F(MacroEditorTest, WarnsWhenVt100KeysAreOnAndStillEdits) {
  settings.vt100FunctionKeys = true;
  keys.Extended(61);  // F3
  keys.Type("hi^M\r\x1b");
  MacroEditor();
  EXPECT_EQ(console.ShownRow(2),
            Pad(" ** warning, you have vt100 keys enabled, which disables the f-key macros!!! **"));
  // The warning row is drawn in colour 12.
  EXPECT_EQ(console.ShownAttr(2, 2), 12);
  // Editing still works after the warning: F3 selects macro index 2, and the typed text replaces
  // its empty value.
  EXPECT_EQ(settings.fkeyMacros[2], "hi^M");
  EXPECT_EQ(console.ShownRow(5), Pad("F3  - hi^M"));
}

TEST_F(MacroEditorTest, EditsSaveAndLeave) {
  // The settings file starts out holding junk, so the final check proves the whole file was
  // rewritten.
  std::ofstream(file, std::ios::binary) << "junk\r\n";
  settings.fkeyMacros[0] = "a rather long macro text";
  settings.fkeyMacros[1] = "keep";
  keys.Extended(59);  // F1: shorten it
  // Twenty backspaces on the 24-character text leave its first four characters.
  keys.Type(std::string(20, '\b') + "\r");
  keys.Extended(60);  // F2: Esc keeps it
  keys.Type("xyz\x1b");
  keys.Extended(68);  // F10
  keys.Type("^L^M\t");
  keys.Extended(72);  // Up: nothing
  keys.Extended(27);  // Alt-], whose scan code is Esc's: nothing
  keys.Type("a\r");
  keys.Type("\x1b");
  keys.Type("!");  // must be left unread
  MacroEditor();

  // Esc ended the editor before the '!', which stays queued.
  EXPECT_EQ(keys.Remaining(), 1u);
  EXPECT_EQ(settings.fkeyMacros[0], "a ra");
  EXPECT_EQ(settings.fkeyMacros[1], "keep");
  EXPECT_EQ(settings.fkeyMacros[9], "^L^M");
  EXPECT_EQ(console.ShownRow(3), Pad("F1  - a ra"));  // nothing left of the longer text
  EXPECT_EQ(console.ShownRow(4), Pad("F2  - keep"));
  // The saved file must match the text built from the current settings.
  EXPECT_EQ(SavedFile(), SettingsFileText());
}

TEST_F(MacroEditorTest, ALongMacroMustBeShortenedBeforeTyping) {
  // 75 characters. Enter alone keeps the whole text, but typed characters are refused until the
  // text is shorter than 70.
  const std::string macro75 = std::string(70, 'a') + "bcdef";
  settings.fkeyMacros[4] = ShortString(macro75);
  keys.Extended(63);  // F5, Enter without changes
  keys.Type("zz\r");
  keys.Extended(63);  // F5, shorten to 69 and type
  keys.Type("\b\b\b\b\b\b12\r\x1b");
  MacroEditor();
  // Six backspaces leave 69 characters, so only the '1' fits before the text reaches 70.
  EXPECT_EQ(settings.fkeyMacros[4], std::string(69, 'a') + "1");
  // After the first edit the listing showed as much of all 75 as fits.
  keys.Extended(63);
  keys.Type("\x1b\x1b");
  settings.fkeyMacros[4] = ShortString(macro75);
  MacroEditor();
  EXPECT_EQ(settings.fkeyMacros[4], macro75);
  // The listing row shows the first 74 characters, all that fit after the 6-character label in 80
  // columns.
  EXPECT_EQ(console.ShownRow(7), "F5  - " + macro75.substr(0, 74));
}

TEST_F(MacroEditorTest, LeavingRestoresTheScreen) {
  WriteAt(1, 10, "terminal text", 7, 0);
  screen.CurrentAttr = 0x1E;
  MoveCursor(7, 4);
  // The whole screen state is copied so that the window and cursor can be compared after the
  // editor restores them.
  ScreenState before = screen;
  keys.Type("\x1b");
  MacroEditor();
  EXPECT_EQ(ScreenRowText(10).substr(0, 13), "terminal text");
  EXPECT_EQ(screen.CurrentAttr, 0x1E);
  EXPECT_EQ(screen.OutputWindow, before.OutputWindow);
  EXPECT_EQ(screen.cursorColumn, before.cursorColumn);
  EXPECT_EQ(screen.cursorRow, before.cursorRow);
  // The cursor that was hidden for the listing is shown again.
  EXPECT_TRUE(CursorVisible());
}

}  // namespace
}  // namespace corvane
