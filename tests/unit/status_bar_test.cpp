/*
 * Checks the status bar drawn on screen row 1: the ten-character clock text, the colour of each
 * field, how showing or hiding the bar moves the terminal window and keeps the cursor on its
 * screen row, the throttled clock redraw, the sanitised window title and the connected marker. The
 * fixture resets the global screen, settings and session, puts the terminal window below row 1 and
 * installs a recording console, so each test starts from the same layout. The fake clock supplies
 * both the local time shown and the monotonic time that paces redraws.
 */
#include "screen/status_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen/terminal.h"
#include "screen/write_at.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

class StatusBarTest : public testing::Test {
 protected:
  Terminal terminal_;

  // The resets come first so the window layout set afterwards is not wiped; TerminalTop 2 and a
  // window from row 2 leave row 1 to the bar.
  void SetUp() override {
    ResetScreen();
    ResetSettings();
    ResetSession();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    InstallConsole(&console_);
  }
  // Uninstalling the console keeps later code from writing through a pointer to this fixture's
  // member after it is destroyed.
  void TearDown() override { InstallConsole(nullptr); }

  FakeClock clock_;
  RecordingConsole console_;
};

// Hours become a 12-hour clock, with hour 0 shown as 12 Am and 12 as 12 Pm; single-digit hours get
// a leading space, so every case fills ten characters.
TEST_F(StatusBarTest, ClockTextIsTenCharacters) {
  const struct {
    int hour, minute;
    const char* text;
  } cases[] = {
      {0, 5, "[12:05 Am]"},  {12, 0, "[12:00 Pm]"},  {13, 7, " [1:07 Pm]"},
      {9, 30, " [9:30 Am]"}, {23, 59, "[11:59 Pm]"}, {10, 0, "[10:00 Am]"},
  };
  for (const auto& c : cases) {
    clock_.SetLocal({2026, 12, 13, 0, c.hour, c.minute, 0, 0});
    EXPECT_EQ(ClockText().str(), c.text);
  }
}

TEST_F(StatusBarTest, ShownBarHasItsFieldsInTheirColours) {
  clock_.SetLocal({2026, 12, 13, 0, 21, 5, 0, 0});
  terminal_.statusBar.ShowStatusBar(true);
  std::string row = ScreenRowText(1);
  EXPECT_EQ(row.substr(1, 13), "Alt-Z - Help!");
  EXPECT_EQ(row.substr(23, 20), "ANSi/VT100 Emulation");
  EXPECT_EQ(row.substr(69, 10), " [9:05 Pm]");
  // An attribute is foreground plus 16 times background, so the help text's colour 9 on background
  // 5 reads 9 + 80 = 89.
  EXPECT_EQ(ScreenAttrAt(1, 1), 0 + 16 * 5);
  EXPECT_EQ(ScreenAttrAt(2, 1), 9 + 16 * 5);
  EXPECT_EQ(ScreenAttrAt(24, 1), 13 + 16 * 5);
  EXPECT_EQ(ScreenAttrAt(71, 1), 15 + 16 * 5);
  EXPECT_EQ(ScreenAttrAt(80, 1), 0 + 16 * 5);

  // With emulation off the emulation field is blanked rather than left with its old text.
  session.emulationOn = false;
  terminal_.statusBar.ShowStatusBar(true);
  EXPECT_EQ(ScreenRowText(1).substr(23, 20), std::string(20, ' '));
}

TEST_F(StatusBarTest, TogglingKeepsTheCursorOnItsScreenRow) {
  // Screen row 10 both ways.
  MoveInWindow(7, 9);
  // Window row 9 below top 2 is screen row 10; once hidden the window starts at row 1, so the
  // cursor's row becomes 10 to stay on the same screen row.
  terminal_.statusBar.ShowStatusBar(false);
  EXPECT_EQ(screen.TerminalTop, 1);
  EXPECT_EQ(screen.cursorRow, 10);
  EXPECT_EQ(screen.cursorColumn, 7);
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));
  EXPECT_EQ(ScreenAttrAt(1, 1), 0);
  terminal_.statusBar.ShowStatusBar(true);
  EXPECT_EQ(screen.cursorRow, 10);
  EXPECT_EQ(screen.OutputWindow.top, 2);

  // Screen row 2 (window row 1), hidden: stays on screen row 2.
  MoveInWindow(1, 1);
  terminal_.statusBar.ShowStatusBar(false);
  EXPECT_EQ(screen.cursorRow, 2);
  // Screen row 1 while hidden: showing the bar moves it to row 2.
  MoveInWindow(1, 1);
  terminal_.statusBar.ShowStatusBar(true);
  EXPECT_EQ(screen.cursorRow, 2);
}

TEST_F(StatusBarTest, ClockRedrawsAtMostEveryFourSecondsAndNeverWhenHidden) {
  clock_.SetLocal({2026, 12, 13, 0, 10, 0, 0, 0});
  clock_.SetMonotonic(100'000);
  terminal_.statusBar.ShowStatusBar(true);
  terminal_.statusBar.StartClock();  // as start-up leaves it
  // Moving the local time on a minute makes a redraw show 10:01, distinct from the 10:00 drawn
  // when the bar was shown.
  clock_.SetLocal({2026, 12, 13, 0, 10, 1, 0, 0});
  const struct {
    uint64_t millis;
    bool redrawn;
  } steps[] = {{100'000, false}, {102'999, false}, {103'000, true},
               {106'999, false}, {107'000, true},  {107'500, false}};
  for (const auto& step : steps) {
    // Dots overwrite the clock field before each step, so the time reappears only when UpdateClock
    // actually redraws.
    WriteAt(70, 1, "..........", 0, 0);
    clock_.SetMonotonic(step.millis);
    terminal_.statusBar.UpdateClock();
    EXPECT_EQ(ScreenRowText(1).substr(69, 10) == "[10:01 Am]", step.redrawn) << step.millis;
  }

  // Once hidden, even a monotonic time far past the interval leaves every cell unchanged.
  terminal_.statusBar.ShowStatusBar(false);
  ScreenImage before = screen.cells;
  clock_.SetMonotonic(900'000);
  terminal_.statusBar.UpdateClock();
  EXPECT_EQ(screen.cells, before);
}

// Without a host the title is the program name; with one, the host is wrapped in Cv[...] and its
// escape, bell and delete bytes are removed while the printable bytes around them stay in order.
TEST_F(StatusBarTest, TitleNamesTheHostWithoutControlBytes) {
  SetWindowTitle();
  EXPECT_EQ(console_.title, "Corvane!");
  session.connectedHost = "bbs.example.org";
  SetWindowTitle();
  EXPECT_EQ(console_.title, "Cv[bbs.example.org]");
  session.connectedHost =
      "evil\x1b]0;pwn\x07\x9b"
      "2J\x7fhost";
  SetWindowTitle();
  EXPECT_EQ(console_.title,
            "Cv[evil]0;pwn\x9b"
            "2Jhost]");
}

TEST_F(StatusBarTest, ConnectedMarkerOnlyWhileTheBarIsShown) {
  terminal_.statusBar.ShowStatusBar(true);
  ShowConnectedMarker(true);
  EXPECT_EQ(ScreenRowText(1).substr(49, 9), "Connected");
  ShowConnectedMarker(false);
  EXPECT_EQ(ScreenRowText(1).substr(49, 9), std::string(9, ' '));
  terminal_.statusBar.ShowStatusBar(false);
  // With the bar hidden the marker draws nothing, so row 1 stays blank.
  ShowConnectedMarker(true);
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));
}

}  // namespace
}  // namespace corvane
