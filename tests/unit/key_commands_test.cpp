// Terminal-mode keys: what each sends on the connection, and the commands
// that change local state.
#include "app/key_commands.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/connection.h"
#include "net/telnet.h"
#include "net/telnet_transport.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/terminal.h"
#include "support/app_objects_fixture.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"
#include "support/socket_peer.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

// Each test joins a telnet transport to one end of a socket pair and reads what was sent from the
// other end. The output window starts at row 2.
class KeyCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    ResetScreen();
    ResetSettings();
    ResetSession();
    objects_.connection.Install(std::make_unique<TelnetTransport>(fds_[0]));
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    InstallConsole(&console_);
    // Esc is the reply to any read past the script, so a command that asks for a further key gets
    // Esc rather than waiting.
    keys_.ReplyWhenEmpty(27);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    // The transport is removed before the descriptors are closed, so the connection never holds a
    // closed descriptor.
    objects_.connection.Install(nullptr);
    close(fds_[0]);
    close(fds_[1]);
  }

  // Handles every scripted key and returns what went on the wire.
  std::string Press() {
    while (keys_.Remaining() > 0) HandleTerminalKey(objects_.app);
    return DrainPeer(fds_[1], 20);
  }

  int fds_[2];
  FakeClock clock_;
  RecordingConsole console_;
  ScriptedKeys keys_;
  // Declared after the clock and keys because members are built in declaration order and this
  // object is given both.
  FreshAppObjects objects_{clock_, keys_};
};

struct SendCase {
  const char* name;
  std::vector<uint8_t> keys;  // 0 then a scan code for extended keys
  bool shift;
  bool cursorKeyMode;
  bool vt100Keys;
  const char* terminalType;
  std::string sent;
};

TEST_F(KeyCommandsTest, KeysSendTheirSequences) {
  // An empty sent string means the key sends nothing, as for an unknown scan code or Ins without
  // Shift. With vt100 keys on, a terminal type of linux in any letter case changes the F1 and F5
  // sequences, while F6 and F10 keep their tilde forms.
  const SendCase cases[] = {
      {"character", {'a'}, false, false, false, "vt100", "a"},
      {"Ctrl-C as a character", {3}, false, false, false, "vt100", "\x03"},
      {"Up", {0, 72}, false, false, false, "vt100", "\x1b[A"},
      {"Up in cursor key mode", {0, 72}, false, true, false, "vt100", "\x1bOA"},
      {"Down Right Left",
       {0, 80, 0, 77, 0, 75},
       false,
       false,
       false,
       "vt100",
       "\x1b[B\x1b[C\x1b[D"},
      {"Home End PgDn",
       {0, 71, 0, 79, 0, 81},
       false,
       false,
       false,
       "vt100",
       "\x1b[H\x1b[4~\x1b[6~"},
      {"Shift-PgUp", {0, 73}, true, false, false, "vt100", "\x1b[5~"},
      {"Shift-PgDn", {0, 81}, true, false, false, "vt100", "\x1b[6~"},
      {"Del", {0, 83}, false, false, false, "vt100", "\x7f"},
      {"Ctrl-End is the telnet break", {0, 117}, false, false, false, "vt100", "\xff\xf3"},
      {"F1 vt100", {0, 59}, false, false, true, "vt100", "\x1bOP"},
      {"F1 ansi", {0, 59}, false, false, true, "ansi", "\x1bOP"},
      {"F1 linux any case", {0, 59}, false, false, true, "LiNuX", "\x1b[[A"},
      {"F5 linux, F6 and F10",
       {0, 63, 0, 64, 0, 68},
       false,
       false,
       true,
       "linux",
       "\x1b[[E\x1b[17~\x1b[21~"},
      {"unknown scan code", {0, 1}, false, false, false, "vt100", ""},
      {"Ins without Shift", {0, 82}, false, false, false, "vt100", ""},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every key of a case is queued with the same shift state before any of them is handled.
    for (uint8_t byte : c.keys) keys_.Push(byte, c.shift);
    // Cursor key mode, the function key setting and the terminal type are set afresh for each
    // case, since an earlier case may have changed them.
    objects_.terminal.emulator.State().CursorKeyMode = c.cursorKeyMode;
    settings.vt100FunctionKeys = c.vt100Keys;
    session.terminalType = c.terminalType;
    EXPECT_EQ(Press(), c.sent);
  }
}

TEST_F(KeyCommandsTest, FunctionKeysSendExpandedMacrosWhenVt100KeysAreOff) {
  settings.fkeyMacros[0] = "abcd^M";
  settings.fkeyMacros[9] = "^L/^p";
  session.loginName = "sysop";
  session.password = "pw";
  keys_.Extended(59);
  keys_.Extended(68);
  keys_.Extended(60);  // F2: empty macro, nothing sent
  // F1 turns ^M into a carriage return. F10 turns ^L and ^P into the login name and password. F2's
  // empty macro adds nothing between them.
  EXPECT_EQ(Press(), "abcd\rsysop/pw");
}

TEST_F(KeyCommandsTest, DoorwayModeSendsEveryExtendedKeyButAltEquals) {
  keys_.Extended(131);  // on
  keys_.Extended(45);   // Alt-X goes to the board instead of asking to quit
  keys_.Extended(72);
  // In doorway mode an extended key goes out as a zero byte followed by its scan code: 45 gives 0
  // and '-', and 72 gives 0 and 'H'.
  EXPECT_EQ(Press(), std::string("\0-\0H", 4));
  EXPECT_TRUE(session.doorwayMode);
  keys_.Extended(131);  // off again
  // The toggling key itself sends nothing, whether it turns the mode on or off.
  EXPECT_EQ(Press(), "");
  EXPECT_FALSE(session.doorwayMode);
}

TEST_F(KeyCommandsTest, QuickLoginSendsNameThenPasswordAfterAPause) {
  keys_.Extended(38);
  EXPECT_EQ(Press(), "");  // no login name: nothing at all

  session.loginName = "sysop";
  // sleptMillis sums the fake clock's sleeps, so the pause between name and password is measured
  // without real waiting.
  int64_t before = clock_.sleptMillis;
  keys_.Extended(38);
  EXPECT_EQ(Press(), "sysop\r\r");  // an empty password still sends its CR
  EXPECT_GE(clock_.sleptMillis - before, 250);
}

TEST_F(KeyCommandsTest, AltEFlipsLocalEchoAndBackWithoutSending) {
  ASSERT_TRUE(objects_.connection.LocalEchoOn());
  // The whole cell image is saved so that any notice left behind by the toggle would show up as a
  // difference.
  ScreenImage before = screen.cells;
  keys_.Extended(18);
  EXPECT_EQ(Press(), "");
  EXPECT_FALSE(objects_.connection.LocalEchoOn());
  EXPECT_EQ(screen.cells, before);  // the notice is gone again
  keys_.Extended(18);
  Press();
  EXPECT_TRUE(objects_.connection.LocalEchoOn());
}

TEST_F(KeyCommandsTest, AltADrawsTheIndicatorOnlyWithTheBarShown) {
  objects_.terminal.statusBar.ShowStatusBar(true);
  keys_.Extended(30);
  Press();
  EXPECT_FALSE(session.emulationOn);
  // Columns 24 to 43 of row 1 hold the emulation indicator, and turning emulation off blanks them.
  EXPECT_EQ(ScreenRowText(1).substr(23, 20), std::string(20, ' '));
  keys_.Extended(30);
  Press();
  EXPECT_EQ(ScreenRowText(1).substr(23, 20), "ANSi/VT100 Emulation");

  objects_.terminal.statusBar.ShowStatusBar(false);
  ScreenImage before = screen.cells;
  keys_.Extended(30);
  Press();
  // With the bar hidden, the toggle still changes the setting but leaves every cell as it was.
  EXPECT_FALSE(session.emulationOn);
  EXPECT_EQ(screen.cells, before);
}

TEST_F(KeyCommandsTest, AltTTogglesTheBarAndAltRResetsTheTerminal) {
  keys_.Extended(20);
  Press();
  // Hiding the bar lets the terminal start at row 1. Showing it again moves the top back to row 2.
  EXPECT_EQ(screen.TerminalTop, 1);
  keys_.Extended(20);
  Press();
  EXPECT_EQ(screen.TerminalTop, 2);

  objects_.terminal.emulator.Emulate(
      "\x1b[1;33;44m\x1b[5;10r\x1b(0qqq\x1b[");  // colours, region, line drawing, half a sequence
  keys_.Extended(19);
  Press();
  // The reset restores attribute 7, the full window from row 2, plain characters instead of line
  // drawing, and a cleared row 2.
  EXPECT_EQ(screen.CurrentAttr, 7);
  EXPECT_EQ(screen.OutputWindow, (WindowRect{1, 2, 80, 25}));
  EXPECT_FALSE(objects_.terminal.emulator.State().LineDrawing);
  EXPECT_EQ(ScreenRowText(2), std::string(80, ' '));
  objects_.terminal.emulator.Emulate("x");  // no sequence was left half read
  EXPECT_EQ(ScreenRowText(2)[0], 'x');
}

TEST_F(KeyCommandsTest, AltHOfflineDoesNothing) {
  objects_.connection.Close();
  ScreenImage before = screen.cells;
  keys_.Extended(35);
  keys_.Push('n');  // would answer a box, were one shown
  HandleTerminalKey(objects_.app);
  // The offline command reads no key, so the 'n' is still queued and the screen is unchanged.
  EXPECT_EQ(keys_.Remaining(), 1u);
  EXPECT_EQ(screen.cells, before);
  // Marks the first descriptor as no longer held, so TearDown's close(fds_[0]) is given -1 instead
  // of the descriptor handed to the connection.
  fds_[0] = -1;
}

}  // namespace
}  // namespace corvane
