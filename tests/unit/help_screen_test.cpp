/*
 * Tests the help screen's two pages, both by showing them and by reading their images directly.
 * PageRecorder matches each picture the console is given against HelpPage(1) and HelpPage(2), so a
 * key script can be checked against the order of pages shown. HelpScreen must then leave the
 * terminal's cells, attribute, window and cursor as it found them. PageRow and PageAttr read the
 * page images without any key input, which the layout tests rely on. The fixture installs the
 * recorder in SetUp and removes it in TearDown.
 */
#include "config/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/help_pages.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

// Remembers which help page each presented picture was (0: neither), one
// entry per change of picture.
class PageRecorder : public RecordingConsole {
 public:
  // The base class records first, so fields such as lastCursor stay current. Equal pictures in a
  // row collapse into one entry, so a redraw of the same page adds nothing.
  void Present(const ScreenImage& image, int column, int row, CursorSize cursor) override {
    RecordingConsole::Present(image, column, row, cursor);
    int page = image == HelpPage(1) ? 1 : image == HelpPage(2) ? 2 : 0;
    if (pages.empty() || pages.back() != page) pages.push_back(page);
  }
  std::vector<int> pages;
};

// Row and column are 1-based, so row 2 starts at index kScreenColumns of the image.
std::string PageRow(int page, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text += static_cast<char>(HelpPage(page)[(row - 1) * kScreenColumns + column - 1].character);
  return text;
}
uint8_t PageAttr(int page, int column, int row) {
  return HelpPage(page)[(row - 1) * kScreenColumns + column - 1].attribute;
}

class HelpScreenTest : public testing::Test {
 protected:
  // A terminal area starting at row 2 with yellow text gives HelpScreen a screen whose content,
  // window and attribute it must put back.
  void SetUp() override {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    SetForeground(14);
    WriteText("terminal text");
    InstallConsole(&console);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    ResetScreen();
  }

  FakeClock clock;
  ScriptedKeys keys;
  PageRecorder console;
};

TEST_F(HelpScreenTest, SpaceFlipsPagesAndOtherKeysClose) {
  constexpr uint8_t kAltD = 32, kUp = 72, kF1 = 59;
  struct Case {
    const char* name;
    std::vector<uint8_t> script;
    std::vector<int> pages;  // the pictures shown, ending with the restored screen
    size_t left;             // keys still waiting afterwards
  };
  // Each pages list starts with 0 for the terminal shown before HelpScreen and ends with 0 for the
  // restored screen. For example, three Spaces go 1, 2, 1, 2, and 'q' then closes, giving {0, 1,
  // 2, 1, 2, 0}. An extended key closes the screen and its scan code is read with it, so in that
  // case 'x' is left over.
  const std::vector<Case> cases = {
      {"Esc closes page 1", {27}, {0, 1, 0}, 0},
      {"Space, Esc", {' ', 27}, {0, 1, 2, 0}, 0},
      {"Space, Space, Esc", {' ', ' ', 27}, {0, 1, 2, 1, 0}, 0},
      {"Space, Space, Space, a letter", {' ', ' ', ' ', 'q'}, {0, 1, 2, 1, 2, 0}, 0},
      {"Alt-D on page 2 turns back", {' ', 0, kAltD, 27}, {0, 1, 2, 1, 0}, 0},
      {"Alt-D on page 1 keeps it open", {0, kAltD, 27}, {0, 1, 0}, 0},
      {"an extended key closes and is used up", {0, kUp, 'x'}, {0, 1, 0}, 1},
      {"so does one on page 2", {' ', 0, kF1}, {0, 1, 2, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script for each case, so no key left over from one case can feed the next.
    ScriptedKeys script;
    for (uint8_t byte : c.script) script.Push(byte);
    console.pages.clear();
    screen.generation++;  // show the terminal screen first, whatever came before
    PresentScreen();
    // The state taken here is compared field by field once the help screen has closed.
    const ScreenImage before = screen.cells;
    const uint8_t attr = screen.CurrentAttr;
    const WindowRect window = screen.OutputWindow;
    const int column = screen.cursorColumn, row = screen.cursorRow;

    HelpScreen();
    screen.generation++;  // the restored screen counts as a new picture
    PresentScreen();

    EXPECT_EQ(console.pages, c.pages);
    EXPECT_EQ(script.Remaining(), c.left);
    EXPECT_EQ(script.readsPastEnd, 0);
    EXPECT_TRUE(screen.cells == before);
    EXPECT_EQ(screen.CurrentAttr, attr);
    EXPECT_TRUE(screen.OutputWindow == window);
    EXPECT_EQ(screen.cursorColumn, column);
    EXPECT_EQ(screen.cursorRow, row);
    // The cursor is hidden while the help is shown, so it must come back small.
    EXPECT_EQ(CurrentCursorSize(), CursorSize::kSmall);
  }
}

TEST_F(HelpScreenTest, CursorIsHiddenWhileShown) {
  keys.Type("\x1b");
  HelpScreen();
  EXPECT_EQ(console.lastCursor, CursorSize::kHidden);
}

TEST_F(HelpScreenTest, KeyLinesStartAtColumnsFourAndThirteen) {
  struct Line {
    int page, row;
    const char* key;
    const char* description;
  };
  const Line lines[] = {
      {1, 8, "Alt-D", "Dialing Directory"},
      {1, 13, "Alt-Q", "Quick-Dial A Host"},
      {1, 14, "Alt-G", "Grab a Block of Text (use arrow keys to move, shift to enlarge)"},
      {1, 19, "Alt-X", "Exit Corvane!"},
      {1, 20, "Alt-C", "Corvane! configuration"},
      {1, 21, "pg up", "Upload Files"},
      {1, 22, "f1-f10", "Macros"},
      {2, 11, "Alt-=", "Toggle Doorway mode"},
      {2, 12, "Ctrl-End", "Send Break"},
      {2, 16, "Pg-down", "vt102 Page-down"},
      {2, 17, "Insert", "Paste Clipboard"},
      {2, 18, "Alt-W", "Capture the session to a file On/Off"},
      {2, 19, "Alt-F", "In the backscroll: find text (again: the next older match)"},
      {2, 20, "Alt-W", "In the backscroll: write it to a .txt, .ans or .html file"},
      {2, 22, "-r", "first on the upload line: resume the board's partial copy"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.key);
    // Two spaces, then the key name padded to 11 characters; read from string index 1, this puts
    // the key at column 4 and the description at column 13.
    std::string expected = "  " + std::string(line.key);
    expected.resize(11, ' ');
    expected += line.description;  // from column 13
    EXPECT_EQ(PageRow(line.page, line.row).substr(1, expected.size()), expected);
    EXPECT_EQ(PageAttr(line.page, 13, line.row), 0x1E);  // yellow on blue
  }
  // Key names: light grey before the dash, dark grey dash, white after it.
  EXPECT_EQ(PageAttr(1, 4, 8), 0x17);
  // In "Alt-D" on row 8, column 7 is the dash and column 8 the D after it.
  EXPECT_EQ(PageAttr(1, 7, 8), 0x18);
  EXPECT_EQ(PageAttr(1, 8, 8), 0x1F);
  // Shift+ heads the two Page lines in light red.
  EXPECT_EQ(PageRow(2, 14).substr(3, 6), "Shift+");
  EXPECT_EQ(PageAttr(2, 4, 14), 0x1C);
}

TEST_F(HelpScreenTest, FrameLogoPanelAndFooters) {
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    // String index 35 is column 36 and index 79 is column 80, the cells PageAttr would call 36 and
    // 80.
    std::string top = PageRow(page, 1);
    EXPECT_EQ(static_cast<uint8_t>(top[0]), 218);
    EXPECT_EQ(static_cast<uint8_t>(top[35]), 194);  // the panel's edge leaves the top line
    EXPECT_EQ(static_cast<uint8_t>(top[79]), 191);
    std::string panelFloor = PageRow(page, 6);
    EXPECT_EQ(static_cast<uint8_t>(panelFloor[0]), 195);
    EXPECT_EQ(static_cast<uint8_t>(panelFloor[35]), 217);
    EXPECT_EQ(static_cast<uint8_t>(PageRow(page, 3)[35]), 179);
    EXPECT_EQ(static_cast<uint8_t>(PageRow(page, 12)[79]), 179);
    std::string bottom = PageRow(page, 25);
    EXPECT_EQ(static_cast<uint8_t>(bottom[0]), 192);
    EXPECT_EQ(static_cast<uint8_t>(bottom[40]), 196);
    EXPECT_EQ(static_cast<uint8_t>(bottom[79]), 217);
    EXPECT_EQ(PageAttr(page, 1, 1), 0x19);   // light blue on blue
    EXPECT_EQ(PageAttr(page, 50, 7), 0x19);  // blank inside
  }
  // Index 21 is column 22, the cell whose attribute is checked below.
  EXPECT_EQ(PageRow(1, 24).substr(21, 39), "Page 1/2 - Press <space> for next page!");
  EXPECT_EQ(PageRow(2, 24).substr(22, 37), "Page 2/2 - Press <space> for page #1!");
  EXPECT_EQ(PageAttr(1, 22, 24), 0x1C);
  EXPECT_EQ(PageAttr(2, 23, 24), 0x1C);
}

}  // namespace
}  // namespace corvane
