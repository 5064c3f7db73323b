// The start-up tip and, with it, the closing logo: the two pieces of text the
// program shows outside any panel.
#include "config/tips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "config/logo.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/screen_text.h"

namespace corvane {
namespace {

// Strips only trailing spaces, because the screen rows come back padded to the window width and a
// blank row compares equal to "".
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class TipsTest : public testing::Test {
 protected:
  // Each test starts from a reset screen with an 80 by 25 window at the top left, so rows and
  // columns match the indexes used below.
  void SetUp() override {
    ResetScreen();
    SetWindow(1, 1, 80, 25);
  }
  // Resets again so a test that moves the window or cursor, as the closing logo does, leaves
  // nothing for the next one.
  void TearDown() override { ResetScreen(); }

  FakeClock clock;
};

// One tip as the program shows it: the text for the first row and, only when needed, a second row.
struct Tip {
  const char* first;
  const char* second;  // empty for one-line tips
};
const Tip kTips[] = {
    {"Put your login name & pw in the phonebook, then press alt-l at the login prompt",
     "for a quick-login!"},
    {"To telnet to a specific port, just put it after a host name (ex: bbs.example.org 100)", ""},
    {"You can even use alt-G (grab) and alt-P (paste) while in backscroll!", ""},
    {"Most commands only work while in \"terminal-mode\", so quit the phonebook 1st.", ""},
    {"Check https://corvane.example.org/ frequently for new versions of Corv!", ""},
    {"Check out https://os2.example.net/ for some cool OS/2 stuff!!", ""},
    {"Please report all bugs at https://corvane.example.org/bugs", ""},
    {"Corv works great with netscape, just add the path and filename of Corv to the",
     "\"Telnet Application\" in the preferences.."},
};

// Over 200 starts, with the clock advanced by 1 to 7 milliseconds each time, all eight tips must
// turn up at least once; row 1 stays blank, row 2 holds the heading and the tip starts on row 3.
TEST_F(TipsTest, EveryTipAppearsOverManyStartsWithItsLines) {
  std::set<int> seen;
  for (int start = 0; start < 200; ++start) {
    clock.Advance(1 + start % 7);  // each start a few milliseconds later
    ClearWindow();
    ShowTip(clock);

    EXPECT_EQ(Trimmed(ScreenRowText(1)), "");
    std::string first = ScreenRowText(3);
    int found = -1;
    // Row 3 must equal one tip's first 80 characters, padded with spaces to the full 80-column
    // row; the last tip that matches wins.
    for (int i = 0; i < 8; ++i) {
      std::string expected = kTips[i].first;
      // A tip longer than a row continues on the next one.
      if (first == expected.substr(0, 80).append(80 - std::min<size_t>(expected.size(), 80), ' '))
        found = i;
    }
    ASSERT_NE(found, -1) << first;
    seen.insert(found);
    const Tip& tip = kTips[found];
    // A first line over 80 characters spills its remainder onto row 4; otherwise row 4 holds the
    // tip's second line, which is empty for one-line tips.
    const std::string rest = std::string(tip.first).size() > 80 ? std::string(tip.first).substr(80)
                                                                : std::string(tip.second);
    EXPECT_EQ(Trimmed(ScreenRowText(4)), rest);
    // The cursor ends at the start of the line after the tip.
    EXPECT_EQ(screen.cursorColumn, 1);
    // With no second line the cursor stops on row 4, the row after the tip; a second line pushes
    // it to row 5.
    EXPECT_EQ(screen.cursorRow, rest.empty() ? 4 : 5);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST_F(TipsTest, HeadingHasMirroredCyanMarkers) {
  ShowTip(clock);
  EXPECT_EQ(Trimmed(ScreenRowText(2)), "xx random words! xx");
  // The heading's attributes are mirrored about column 10: column 1 matches column 19, and columns
  // 2 and 3 match columns 18 and 17, while the words between use 7.
  const uint8_t expected[] = {3, 11, 11, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 11, 3};
  for (int column = 1; column <= 19; ++column)
    EXPECT_EQ(ScreenAttrAt(column, 2), expected[column - 1]) << column;
  EXPECT_EQ(screen.CurrentAttr, 7);  // light grey again for the tip and after it
}

TEST_F(TipsTest, ClosingLogoClearsScreenAndShowsCredits) {
  // The window is moved down a row, the background changed, text written and the cursor hidden
  // first, so the checks show the logo undoing each of these.
  SetWindow(1, 2, 80, 25);
  SetBackground(1);
  WriteText("left over");
  HideCursor();
  DrawClosingLogo();

  EXPECT_TRUE(screen.OutputWindow == (WindowRect{1, 1, 80, 25}));
  EXPECT_EQ(CurrentCursorSize(), CursorSize::kSmall);
  EXPECT_EQ(screen.cursorRow, 6);
  EXPECT_EQ(screen.cursorColumn, 1);
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(Trimmed(ScreenRowText(row)), "") << row;
  // A blank cell in the middle of the cleared area carries attribute 7, not the background set
  // above.
  EXPECT_EQ(ScreenAttrAt(40, 20), 7);

  const std::string credit = ScreenRowText(2);
  const size_t name = credit.find("Corvane v1.0 (beta 8)");
  ASSERT_NE(name, std::string::npos);
  EXPECT_EQ(ScreenAttrAt(static_cast<int>(name) + 1, 2), 7);
  const std::string rights = ScreenRowText(3);
  const size_t notice = rights.find("(c) 2026 the Corvane developers");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_EQ(ScreenAttrAt(static_cast<int>(notice) + 1, 3), 3);

  // The emblem in the first ten columns: blocks in green, white, blue and grey.
  std::set<int> colours;
  // Only cells holding one of the three block characters count, so spaces and text in the first
  // ten columns add no colours.
  for (int row = 1; row <= 5; ++row)
    for (int column = 1; column <= 10; ++column) {
      const uint8_t character = static_cast<uint8_t>(ScreenRowText(row)[column - 1]);
      if (character == 219 || character == 220 || character == 223)
        colours.insert(ScreenAttrAt(column, row));
    }
  EXPECT_EQ(colours, (std::set<int>{2, 15, 9, 8}));
}

TEST_F(TipsTest, ClosingLogoForTheShell) {
  DrawClosingLogo();
  // The first argument turns on escape codes and the second chooses UTF-8 blocks over plain ASCII,
  // as the three calls here show.
  const std::string utf8 = ClosingLogoForShell(false, true);
  EXPECT_NE(utf8.find("\xE2\x96\x88"), std::string::npos);  // a full block
  EXPECT_NE(utf8.find("Corvane v1.0 (beta 8)"), std::string::npos);
  // Five newlines, one for each of the five logo rows.
  EXPECT_EQ(std::count(utf8.begin(), utf8.end(), '\n'), 5);
  EXPECT_EQ(utf8.find('\x1b'), std::string::npos);

  const std::string ascii = ClosingLogoForShell(false, false);
  for (char c : ascii) EXPECT_LT(static_cast<uint8_t>(c), 128);

  const std::string coloured = ClosingLogoForShell(true, true);
  EXPECT_NE(coloured.find("\x1b[0;32;40m"), std::string::npos);  // green
  EXPECT_NE(coloured.find("\x1b[0;36;40m"), std::string::npos);  // cyan rights notice
}

TEST_F(TipsTest, ExitWithLogoEndsWithCodeZero) {
  // Runs in a death-test child, so the exit ends only that process, and only the exit code is
  // checked.
  EXPECT_EXIT(ExitWithLogo(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane
