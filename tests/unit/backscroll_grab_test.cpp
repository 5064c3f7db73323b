// The screen grab: marking and resizing the rectangle, the text it takes,
// pasting it to the connection and saving it to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen/backscroll.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

// Arrow scan codes. Tests send them either after a 0 byte through Extended or, in the table below,
// as plain bytes.
constexpr uint8_t kLeft = 75, kRight = 77, kUp = 72, kDown = 80;

// The length passed to PutCells is two per cell, so "abc" at column 1 of row 2 passes 6.
void PutText(int column, int row, const std::string& text, uint8_t attribute = 7) {
  std::vector<ScreenCell> cells;
  for (char c : text) cells.push_back(ScreenCell{static_cast<uint8_t>(c), attribute});
  PutCells(row, column, static_cast<int>(cells.size() * 2), cells.data());
}

// Each test starts with the terminal area from row 2 down and no earlier grab rectangle. A read
// past the script answers Esc, so a GrabText still waiting for keys ends instead of blocking.
class GrabTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    terminal_.grab.ResetGrab();
    InstallConsole(&console_);
    keys_.ReplyWhenEmpty(27);
  }
  void TearDown() override { InstallConsole(nullptr); }

  // One grab: the scan codes (with Shift where asked), then Enter.
  void Grab(std::initializer_list<std::pair<uint8_t, bool>> scanCodes) {
    // The two asserts show that GrabText took the whole script, and nothing past it, so the Enter
    // pushed last is what ended it.
    for (auto [code, shift] : scanCodes) keys_.Extended(code, shift);
    keys_.Push(13);
    terminal_.grab.GrabText();
    ASSERT_EQ(keys_.Remaining(), 0u);
    ASSERT_EQ(keys_.readsPastEnd, 0);
  }

  Terminal terminal_;
  FakeClock clock_;
  RecordingConsole console_;
  ScriptedKeys keys_;
};

TEST_F(GrabTest, TheFirstGrabTakesTheFirstTenCharactersOfTheTerminalsFirstRow) {
  // The first rectangle is ten cells on the terminal's top row. With top 2 that is "abc def   ",
  // and its trailing blanks are dropped. With top 1 it takes the status bar text instead.
  for (int top : {1, 2}) {
    terminal_.grab.ResetGrab();
    screen.TerminalTop = top;
    PutText(1, 1, "status bar");
    PutText(1, 2, "abc def   XYZ");
    Grab({});
    ASSERT_EQ(terminal_.grab.GrabCount(), 1);
    EXPECT_EQ(terminal_.grab.GrabLine(1), top == 2 ? "abc def" : "status bar") << top;
    EXPECT_EQ(terminal_.grab.GrabSelection(), (GrabRect{1, top, 10, 1}));
  }
  // Later grabs start where the last one was left, the status bar row too.
  Grab({{kUp, false}});
  // The loop ended with top 2, and Up moved the kept rectangle onto row 1. A grab with no keys
  // leaves it there.
  Grab({});
  EXPECT_EQ(terminal_.grab.GrabSelection(), (GrabRect{1, 1, 10, 1}));
}

TEST_F(GrabTest, MovingAndResizingStayOnTheScreen) {
  const bool kShift = true, kPlain = false;
  struct Case {
    GrabRect start;
    std::vector<std::pair<uint8_t, bool>> keys;
    GrabRect expected;
  } cases[] = {
      {{1, 1, 10, 1}, {{kRight, kPlain}, {kDown, kPlain}}, {2, 2, 10, 1}},
      {{1, 1, 10, 1}, {{kLeft, kPlain}, {kUp, kPlain}}, {1, 1, 10, 1}},
      {{1, 1, 10, 1}, {{kRight, kShift}, {kRight, kShift}, {kDown, kShift}}, {1, 1, 12, 2}},
      {{1, 1, 2, 2}, {{kLeft, kShift}, {kLeft, kShift}, {kUp, kShift}}, {1, 1, 1, 1}},
      // Shift-Right grows the width until left + width is 81, then stops.
      {{70, 5, 10, 1}, {{kRight, kShift}, {kRight, kShift}, {kRight, kShift}}, {70, 5, 11, 1}},
      // Moving right at the edge keeps the width and the right edge.
      {{71, 5, 10, 1}, {{kRight, kPlain}, {kRight, kPlain}}, {71, 5, 10, 1}},
      {{1, 24, 5, 2}, {{kDown, kPlain}, {kDown, kShift}}, {1, 24, 5, 2}},
      {{1, 20, 5, 2},
       {{kDown, kShift}, {kDown, kShift}, {kDown, kShift}, {kDown, kShift}},
       {1, 20, 5, 6}},
      // The plain letters with the keys' codes act like the keys.
      {{5, 5, 10, 1}, {{'K', kPlain}, {'H', kPlain}, {'M', kShift}, {'P', kShift}}, {4, 4, 11, 2}},
  };
  // Each case puts its start rectangle in place and pushes the codes as plain bytes, then Esc. For
  // {5,5,10,1}, 'K' moves left to 4, 'H' moves up to 4, Shift-'M' widens to 11 and Shift-'P' makes
  // the height 2.
  for (const Case& c : cases) {
    terminal_.grab.GrabSelection() = c.start;
    for (auto [code, shift] : c.keys) keys_.Push(code, shift);
    keys_.Push(27);
    terminal_.grab.GrabText();
    EXPECT_EQ(terminal_.grab.GrabSelection(), c.expected)
        << "from " << c.start.left << "," << c.start.top << " " << c.start.width << "x"
        << c.start.height;
  }
}

// "bottom row" plus 69 dots plus "!" fills all 80 columns. From width 10, a hundred Shift-Rights
// stop at 80, and Down on row 25 moves nothing.
TEST_F(GrabTest, ShiftRightPastColumnEightyKeepsTheWholeRowAndNoMore) {
  PutText(1, 25, "bottom row" + std::string(69, '.') + "!");
  terminal_.grab.GrabSelection() = GrabRect{1, 25, 10, 1};
  for (int i = 0; i < 100; ++i) keys_.Extended(kRight, true);
  keys_.Extended(kDown, false);
  keys_.Push(13);
  terminal_.grab.GrabText();
  EXPECT_EQ(terminal_.grab.GrabSelection(), (GrabRect{1, 25, 80, 1}));
  ASSERT_EQ(terminal_.grab.GrabCount(), 1);
  // The line is 80 long because its last cell, "!", is not blank.
  EXPECT_EQ(terminal_.grab.GrabLine(1).size(), 80);
  EXPECT_EQ(terminal_.grab.GrabLine(1)[79], '!');
}

// Alt-] and Alt-Enter arrive as 0 then 27 and 0 then 28. They leave the grab open, so Right still
// moves the left edge from 5 to 6 before Enter ends it.
TEST_F(GrabTest, OnlyTheEnterAndEscCharactersEndIt) {
  terminal_.grab.GrabSelection() = GrabRect{5, 5, 10, 1};
  keys_.Extended(27);  // Alt-]: the scan code of Esc
  keys_.Extended(28);  // Alt-Enter
  keys_.Extended(kRight);
  keys_.Push(13);
  terminal_.grab.GrabText();
  EXPECT_EQ(terminal_.grab.GrabSelection(), (GrabRect{6, 5, 10, 1}));
  EXPECT_EQ(keys_.Remaining(), 0u);
}

// The rectangle {3,3,4,2} covers columns 3 to 6 of rows 3 and 4. Those cells must show their
// attribute XOR 0x88, so 0x17 becomes 0x9F. All other cells, the model, the current attribute and
// the cursor must be as before.
TEST_F(GrabTest, TheMarkIsShownInvertedAndTheScreenComesBackUnchanged) {
  PutText(1, 3, "0123456789abcdef", 0x17);
  MoveCursor(40, 10);
  screen.CurrentAttr = 0x1E;
  ScreenImage before = screen.cells;
  terminal_.grab.GrabSelection() = GrabRect{3, 3, 4, 2};
  keys_.Push(13);
  terminal_.grab.GrabText();
  const ScreenImage& shown = console_.lastImage;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // This is the 0-based index of a 1-based cell in the row-major image.
      size_t i = static_cast<size_t>(row - 1) * 80 + column - 1;
      bool inside = column >= 3 && column <= 6 && row >= 3 && row <= 4;
      ASSERT_EQ(shown[i].attribute, before[i].attribute ^ (inside ? 0x88 : 0))
          << column << "," << row;
      ASSERT_EQ(shown[i].character, before[i].character);
    }
  }
  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(screen.CurrentAttr, 0x1E);
  EXPECT_EQ(TerminalRow(), 10);
  EXPECT_EQ(WindowColumn(), 40);
}

// Width 15 cuts "  lead and trail   " to "  lead and trai". The leading blanks stay and the
// attribute plays no part.
TEST_F(GrabTest, EachRowBecomesALineWithoutItsTrailingBlanks) {
  PutText(1, 5, "  lead and trail   ", 0x4F);
  PutText(1, 6, "");
  PutText(1, 7, "x", 0x01);
  terminal_.grab.GrabSelection() = GrabRect{1, 5, 15, 3};
  Grab({});
  ASSERT_EQ(terminal_.grab.GrabCount(), 3);
  EXPECT_EQ(terminal_.grab.GrabLine(1), "  lead and trai");
  EXPECT_EQ(terminal_.grab.GrabLine(2), "");
  EXPECT_EQ(terminal_.grab.GrabLine(3), "x");
  // Esc takes the text just as Enter does, and the rectangle is kept for the
  // next grab.
  PutText(1, 5, "changed" + std::string(12, ' '));
  keys_.Push(27);
  terminal_.grab.GrabText();
  EXPECT_EQ(terminal_.grab.GrabSelection(), (GrabRect{1, 5, 15, 3}));
  // "changed" was written with 12 blanks after it, and these are trimmed away.
  EXPECT_EQ(terminal_.grab.GrabLine(1).str(), "changed");
}

// The viewer paints history rows never filled as zero cells; grabbed, they
// are blanks like any other empty cell, in the text, a paste and a file.
TEST_F(GrabTest, NeverFilledCellsAreTakenAsBlanks) {
  // All-zero cells stand for history rows never filled. On row 4, zeros at columns 1-3 and 6-9
  // come out as blanks between "ab" and "cd", and the zeros after "cd" are trimmed.
  const ScreenCell zeros[kScreenColumns] = {};
  for (int row = 3; row <= 5; ++row) PutCells(row, 1, sizeof zeros, zeros);
  PutText(4, 4, "ab");
  PutText(10, 4, "cd");
  terminal_.grab.GrabSelection() = GrabRect{1, 3, 20, 3};
  Grab({});
  ASSERT_EQ(terminal_.grab.GrabCount(), 3);
  EXPECT_EQ(terminal_.grab.GrabLine(1), "");
  EXPECT_EQ(terminal_.grab.GrabLine(2).str(), "   ab    cd");
  EXPECT_EQ(terminal_.grab.GrabLine(3), "");
}

// Column 80 of each row gets one letter, from A on row 1 to Y on row 25. Moving or growing a
// full-screen rectangle keeps it at {1,1,80,25}, so every corner is still grabbed.
TEST_F(GrabTest, AFullScreenGrabReachesEveryCorner) {
  for (int row = 1; row <= 25; ++row)
    PutText(80, row, std::string(1, static_cast<char>('A' + row - 1)));
  terminal_.grab.GrabSelection() = GrabRect{1, 1, 80, 25};
  Grab({{kDown, false}, {kRight, false}, {kDown, true}, {kRight, true}});
  ASSERT_EQ(terminal_.grab.GrabCount(), 25);
  EXPECT_EQ(terminal_.grab.GrabLine(1).size(), 80);
  EXPECT_EQ(terminal_.grab.GrabLine(1)[79], 'A');
  EXPECT_EQ(terminal_.grab.GrabLine(25)[79], 'Y');
}

// What a paste hands to the connection.
std::string sent;
// This paste sender and RecordByte below both append to sent, so one string shows text and bytes
// in the order the paste handed them over.
void RecordText(std::string_view text) {
  sent.append(text);
}
void RecordByte(uint8_t byte) {
  sent.push_back(static_cast<char>(byte));
}

// A paste before anything is grabbed sends nothing.
TEST_F(GrabTest, PasteSendsOneLineAloneAndSeveralEachWithACarriageReturn) {
  terminal_.grab.SetPasteSender(PasteSender{RecordText, RecordByte});
  sent.clear();
  terminal_.grab.PasteGrab();
  EXPECT_EQ(sent, "");

  PutText(1, 2, "one");
  Grab({});
  // A one-line grab is sent with no carriage return after it.
  terminal_.grab.PasteGrab();
  EXPECT_EQ(sent, "one");

  PutText(1, 3, "two");
  PutText(1, 4, "three");
  sent.clear();
  // The kept rectangle on row 2 grows to three rows. Each line, the last one too, is followed by
  // CR.
  Grab({{kDown, true}, {kDown, true}});
  terminal_.grab.PasteGrab();
  EXPECT_EQ(sent, "one\rtwo\rthree\r");

  // An empty sender makes the paste send nothing.
  terminal_.grab.SetPasteSender(PasteSender{});
  sent.clear();
  terminal_.grab.PasteGrab();
  EXPECT_EQ(sent, "");
}

// Each test gets its own folder under /tmp. TearDown removes grab.txt and then the folder, so the
// folder only goes if nothing else was left in it.
class SaveGrabTest : public GrabTest {
 protected:
  void SetUp() override {
    GrabTest::SetUp();
    char pattern[] = "/tmp/corvane-grab-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::remove(Path("grab.txt").c_str());
    rmdir(dir_.c_str());
    GrabTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string dir_;
};

// A 500-byte old file must come out replaced, not appended to. "first  " loses its blanks, the
// empty row stays as a bare CR LF, the box-drawing bytes go out unchanged, and CR LF also ends the
// last line.
TEST_F(SaveGrabTest, WritesEachLineWithCrLfOverAnyOldFile) {
  {
    std::ofstream old(Path("grab.txt"), std::ios::binary);
    old << std::string(500, 'z');
  }
  PutText(1, 2, "first  ");
  PutText(1, 3, "");
  PutText(1, 4, "\xB0\xDB box");
  Grab({{kDown, true}, {kDown, true}});
  EXPECT_TRUE(terminal_.grab.SaveGrab(ShortString(Path("grab.txt"))));
  EXPECT_EQ(Contents(Path("grab.txt")), "first\r\n\r\n\xB0\xDB box\r\n");
}

// Each of these failures must leave no file and no folder behind.
TEST_F(SaveGrabTest, ReturnsFalseAndWritesNothingWhenItCannot) {
  // Nothing grabbed yet.
  EXPECT_FALSE(terminal_.grab.SaveGrab(ShortString(Path("grab.txt"))));
  EXPECT_FALSE(Exists(Path("grab.txt")));

  PutText(1, 1, "text");
  Grab({});
  // The name prompt left with Esc gives an empty name.
  EXPECT_FALSE(terminal_.grab.SaveGrab(""));
  // A folder that does not exist.
  EXPECT_FALSE(terminal_.grab.SaveGrab(ShortString(Path("missing/grab.txt"))));
  EXPECT_FALSE(Exists(Path("missing")));
  // A name that is a folder.
  EXPECT_FALSE(terminal_.grab.SaveGrab(ShortString(dir_)));
  EXPECT_FALSE(Exists(Path("grab.txt")));
}

TEST_F(SaveGrabTest, AWriteErrorIsReported) {
  // Writes to /dev/full fail for lack of space, so SaveGrab has to report the failure itself.
  // Systems without the device skip the test.
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PutText(1, 1, "text");
  Grab({});
  EXPECT_FALSE(terminal_.grab.SaveGrab("/dev/full"));
}

}  // namespace
}  // namespace corvane
