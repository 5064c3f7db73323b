#include "config/prompt_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

constexpr char kTopLeft = static_cast<char>(218);
constexpr char kTopRight = static_cast<char>(191);
constexpr char kVertical = static_cast<char>(179);
constexpr char kBottomRight = static_cast<char>(217);
constexpr uint8_t kLeft = 75, kRight = 77;

// Everything a box must hand back untouched.
struct Snapshot {
  ScreenImage cells;
  uint8_t attr;
  WindowRect window;
  int column, row;
  bool pendingWrap;
  uint16_t cursorShape;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take() {
  return {screen.cells,     screen.CurrentAttr, screen.OutputWindow, screen.cursorColumn,
          screen.cursorRow, screen.PendingWrap, screen.cursorShape};
}

// Text and attributes of a row of the picture last handed to the console,
// i.e. what was on screen while the box waited for a key.
std::string ShownRow(const RecordingConsole& console, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text += static_cast<char>(console.lastImage[(row - 1) * kScreenColumns + column - 1].character);
  return text;
}
uint8_t ShownAttr(const RecordingConsole& console, int column, int row) {
  return console.lastImage[(row - 1) * kScreenColumns + column - 1].attribute;
}

class PromptBoxesTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    InstallConsole(&console);
    UseStatusBar(true);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    ResetScreen();
  }

  // A busy terminal screen in an odd colour with the cursor mid-row, so a
  // box that leaves anything behind shows up.
  void UseStatusBar(bool shown) {
    ResetScreen();
    screen.TerminalTop = shown ? 2 : 1;
    SetWindow(1, screen.TerminalTop, 80, 25);
    SetForeground(10);
    SetBackground(4);
    for (int row = 0; row < 26 - screen.TerminalTop; ++row)
      WriteText(std::string(80, static_cast<char>('a' + row % 26)));
    MoveInWindow(33, 7);
  }
  int Row(int windowRow) const { return windowRow + screen.TerminalTop - 1; }

  FakeClock clock;
  ScriptedKeys keys;
  RecordingConsole console;
};

TEST_F(PromptBoxesTest, YesNoAnswersFromKeyScripts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> script;
    bool answer;
    Preselect preselect = Preselect::kYes;
  };
  const std::vector<Case> cases = {
      {"Enter keeps Yes", {13}, true},
      {"Right, Enter", {0, kRight, 13}, false},
      {"Right, Left, Enter", {0, kRight, 0, kLeft, 13}, true},
      {"letters K and M move too", {'m', 13}, false},
      {"M then K", {'M', 'k', 13}, true},
      {"y at once", {'y'}, true},
      {"n at once", {'n'}, false},
      {"N over a Yes selection", {'K', 'N'}, false},
      {"Y over a No selection", {0, kRight, 'Y'}, true},
      {"Esc", {27}, false},
      {"Esc over Yes", {'K', 27}, false},
      {"other keys ignored", {'x', ' ', 0, 72, 13}, true},
      {"other keys keep No", {0, kRight, 'q', 13}, false},
      {"No preselected: Enter keeps it", {13}, false, Preselect::kNo},
      {"No preselected: Left, Enter", {0, kLeft, 13}, true, Preselect::kNo},
      {"No preselected: y", {'y'}, true, Preselect::kNo},
      {"No preselected: Esc", {27}, false, Preselect::kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedKeys script;
    for (uint8_t byte : c.script) script.Push(byte);
    Snapshot before = Take();
    EXPECT_EQ(YesNoBox("Quit?", false, c.preselect), c.answer);
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.readsPastEnd, 0);
    EXPECT_TRUE(Take() == before);
  }
}

// Keys without a character never answer nor end the box, though many of
// their scan codes are the codes of Y, N, Enter or Esc (Shift-F6 is "Y",
// Alt-2 "y", Alt-] Esc): only Left and Right move the selection.
TEST_F(PromptBoxesTest, KeysWithoutACharacterDoNotAnswer) {
  for (Preselect preselect : {Preselect::kYes, Preselect::kNo}) {
    for (int code = 1; code <= 255; ++code) {
      if (code == kLeft || code == kRight) continue;
      SCOPED_TRACE(testing::Message() << "scan code " << code);
      ScriptedKeys script;
      script.Extended(static_cast<uint8_t>(code));
      script.Push(13);
      EXPECT_EQ(YesNoBox("Replace?", false, preselect), preselect == Preselect::kYes);
      EXPECT_EQ(script.Remaining(), 0u);
    }
  }
}

TEST_F(PromptBoxesTest, YesNoDrawsFrameAndChoiceInTerminalWindow) {
  for (bool statusBar : {false, true}) {
    SCOPED_TRACE(statusBar ? "status bar shown" : "status bar hidden");
    UseStatusBar(statusBar);
    Snapshot before = Take();
    keys.Extended(kRight);
    keys.Type("\r");
    EXPECT_FALSE(YesNoBox("Hang up?", false));
    EXPECT_TRUE(Take() == before);

    // The last picture shown is the box waiting for Enter with No selected.
    std::string top = ShownRow(console, Row(9));
    EXPECT_EQ(top[12], kTopLeft);
    EXPECT_EQ(top.substr(13, 52), std::string(52, static_cast<char>(196)));
    EXPECT_EQ(top[65], kTopRight);
    EXPECT_EQ(top[66], 'a' + (Row(9) - screen.TerminalTop) % 26);  // untouched beside it
    EXPECT_EQ(ShownAttr(console, 13, Row(9)), 0x03);               // cyan on black
    EXPECT_EQ(ShownRow(console, Row(11))[65], kBottomRight);

    std::string middle = ShownRow(console, Row(10));
    EXPECT_EQ(middle.substr(12, 54),
              std::string(1, kVertical) + " Hang up? Yes  No " + std::string(34, ' ') + kVertical);
    EXPECT_EQ(ShownAttr(console, 15, Row(10)), 0x0D);  // prompt light magenta
    const int choice = 15 + 8;
    EXPECT_EQ(ShownAttr(console, choice + 1, Row(10)), 0x01);  // Yes, blue on black
    EXPECT_EQ(ShownAttr(console, choice + 5, Row(10)), 0x11);  // the blank between
    EXPECT_EQ(ShownAttr(console, choice + 6, Row(10)), 0x19);  // No, light blue on blue
    EXPECT_EQ(ShownAttr(console, choice + 8, Row(10)), 0x19);
  }
}

TEST_F(PromptBoxesTest, YesSelectionColours) {
  keys.Type("\r");
  EXPECT_TRUE(YesNoBox("Quit?", false));
  const int choice = 15 + 5;
  EXPECT_EQ(ShownRow(console, Row(10)).substr(choice - 1, 9), " Yes  No ");
  EXPECT_EQ(ShownAttr(console, choice, Row(10)), 0x19);
  EXPECT_EQ(ShownAttr(console, choice + 4, Row(10)), 0x19);
  EXPECT_EQ(ShownAttr(console, choice + 5, Row(10)), 0x09);
  EXPECT_EQ(ShownAttr(console, choice + 6, Row(10)), 0x01);
}

TEST_F(PromptBoxesTest, ChoiceFollowsVisibleLengthOfPromptWithPipeCodes) {
  // Three codes, 30 visible characters: the choice starts at window column 45.
  const ShortString prompt = "|14Do you really |15want|07 to quit now";
  ASSERT_EQ(prompt.size() - 9, 30);
  keys.Type("\r");
  YesNoBox(prompt, false);
  std::string middle = ShownRow(console, Row(10));
  EXPECT_EQ(middle.substr(14, 30), "Do you really want to quit now");
  EXPECT_EQ(middle.substr(44, 8), " Yes  No");
  EXPECT_EQ(ShownAttr(console, 15, Row(10)), 0x0E);  // the prompt's own colour
  EXPECT_EQ(ShownAttr(console, 45, Row(10)), 0x19);
}

// Every question the program asks leads with the same small emblem in its
// own colours, then the question in light blue.
TEST_F(PromptBoxesTest, PromptTextLeadsWithTheEmblem) {
  keys.Type("\r");
  YesNoBox(PromptText("Quit?"), false);
  EXPECT_EQ(ShownRow(console, Row(10)).substr(14, 11), "\xDB\xDF\xDB\xDC\xDB Quit?");
  const uint8_t attributes[] = {0x08, 0x78, 0x77, 0x7F, 0x7F, 0x0F, 0x09};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(ShownAttr(console, 15 + i, Row(10)), attributes[i]) << "column " << 15 + i;
}

TEST_F(PromptBoxesTest, KeepCursorSizeHidesCursorAndBringsBackItsSize) {
  ShowCursor();
  screen.cursorShape = 0x000F;  // large
  keys.Type("\r");
  YesNoBox("Quit?", true);
  EXPECT_EQ(console.lastCursor, CursorSize::kHidden);
  EXPECT_EQ(CurrentCursorSize(), CursorSize::kLarge);

  // Without it the cursor is not touched.
  ShowCursor();
  keys.Type("\r");
  YesNoBox("Quit?", false);
  EXPECT_EQ(console.lastCursor, CursorSize::kSmall);
  EXPECT_EQ(CurrentCursorSize(), CursorSize::kSmall);
}

TEST_F(PromptBoxesTest, MessageBoxShapeAndLongTextPushesRightFrame) {
  struct Case {
    int length;
    int rightFrameColumn;  // absolute, of the middle row
  };
  for (Case c : {Case{1, 70}, Case{53, 70}, Case{54, 71}, Case{56, 73}}) {
    SCOPED_TRACE(c.length);
    const std::string text(static_cast<size_t>(c.length), 'x');
    MessageBox(ShortString(text));
    std::string top = ShownRow(console, Row(12));
    EXPECT_EQ(top[13], kTopLeft);
    EXPECT_EQ(top[69], kTopRight);                           // the top line keeps its width
    EXPECT_EQ(ShownAttr(console, 14, Row(12)), (0x40 | 8));  // dark grey on the caller's red
    std::string middle = ShownRow(console, Row(13));
    EXPECT_EQ(middle.substr(13, 2 + c.length), std::string(1, kVertical) + " " + text);
    EXPECT_EQ(ShownAttr(console, 16, Row(13)) & 15, 15);  // white text
    EXPECT_EQ(middle[c.rightFrameColumn - 1], kVertical);
    EXPECT_EQ(middle.substr(15 + c.length, c.rightFrameColumn - 16 - c.length),
              std::string(c.rightFrameColumn - 16 - c.length, ' '));
    EXPECT_EQ(ShownRow(console, Row(14))[69], kBottomRight);
  }
}

TEST_F(PromptBoxesTest, ToggleNoticeShowsTextAndWord) {
  for (bool on : {true, false}) {
    ToggleNotice("doorway mode is", on);
    std::string middle = ShownRow(console, Row(13));
    const std::string word = on ? "on" : "off";
    std::string inside = "   doorway mode is " + word;
    inside += std::string(21 - (inside.size() - 3), ' ');
    EXPECT_EQ(middle.substr(26, 26), std::string(1, kVertical) + inside + kVertical);
    EXPECT_EQ(ShownRow(console, Row(12))[26], kTopLeft);
    EXPECT_EQ(ShownRow(console, Row(12))[51], kTopRight);
    EXPECT_EQ(ShownRow(console, Row(14))[51], kBottomRight);
    EXPECT_EQ(ShownAttr(console, 31, Row(13)) & 15, 15);  // text white
    EXPECT_EQ(ShownAttr(console, 47, Row(13)) & 15, 13);  // word light magenta
    EXPECT_EQ(console.lastCursor, CursorSize::kHidden);
  }
}

TEST_F(PromptBoxesTest, TimedBoxesWaitTheirTimeAndRestoreTheScreen) {
  struct Case {
    const char* name;
    void (*open)();
    int seconds;
  };
  const Case cases[] = {
      {"message box", [] { MessageBox("Already connected!"); }, 2},
      {"toggle notice", [] { ToggleNotice("local echo is", true); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseStatusBar(true);
    Snapshot before = Take();
    uint64_t start = clock.MonotonicMillis();
    c.open();
    uint64_t waited = clock.MonotonicMillis() - start;
    EXPECT_GE(waited, static_cast<uint64_t>(c.seconds) * 1000);
    EXPECT_LT(waited, static_cast<uint64_t>(c.seconds) * 1000 + 100);
    // The cursor comes back visible; everything else is as it was.
    EXPECT_EQ(CurrentCursorSize(), CursorSize::kSmall);
    EXPECT_TRUE(Take() == before);
  }
}

TEST_F(PromptBoxesTest, KeyEndsTimedBoxEarlyAndStaysUnread) {
  for (int box = 0; box < 2; ++box) {
    SCOPED_TRACE(box == 0 ? "message box" : "toggle notice");
    ScriptedKeys script;
    const uint64_t start = clock.MonotonicMillis();
    script.Push('z', false, start + 300);
    Snapshot before = Take();
    if (box == 0)
      MessageBox("Already connected!");
    else
      ToggleNotice("local echo is", false);
    EXPECT_LT(clock.MonotonicMillis() - start, 400u);
    EXPECT_TRUE(Take() == before);
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadKey(), 'z');
  }
}

TEST(FittedPathTest, ALongPathGivesUpItsStartAndKeepsTheName) {
  struct Case {
    std::string path;
    int room;
    std::string shown;
  } cases[] = {
      {"/home/caller/grab.txt", 30, "/home/caller/grab.txt"},
      {"/home/caller/grab.txt", 21, "/home/caller/grab.txt"},
      {"/home/caller/grab.txt", 20, "...e/caller/grab.txt"},
      {"/home/caf\xC3\xA9/a.txt", 40, "/home/caf\x82/a.txt"},  // UTF-8 as code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FittedPath(c.path, c.room).str(), c.shown);
  }
}

TEST_F(PromptBoxesTest, MoreArrowMarksInCurrentBackground) {
  ResetScreen();
  SetBackground(1);
  SetForeground(7);
  screen.CurrentAttr |= 0x80;  // blink, which the light red foreground clears
  MoreArrow(true, 70, 5, 14);
  EXPECT_EQ(ScreenRowText(5)[69], 26);
  EXPECT_EQ(ScreenAttrAt(70, 5), 0x1C);
  EXPECT_EQ(screen.CurrentAttr, 0x1E);

  MoreArrow(false, 70, 5, 3);
  EXPECT_EQ(ScreenRowText(5)[69], ' ');
  EXPECT_EQ(ScreenAttrAt(70, 5), 0x1E);
  EXPECT_EQ(screen.CurrentAttr, 0x1E);  // a blank leaves the colour alone
}

}  // namespace
}  // namespace corvane
