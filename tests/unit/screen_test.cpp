/*
 * Tests for the screen model: an 80x25 grid in screen.cells with a current attribute, an output
 * window, a cursor, a pending-wrap flag and a cursor shape. WriteText is the output driver; the
 * tests check how it wraps at column 80, scrolls the window and treats control bytes. Other groups
 * cover colours, window and cursor moves, scrolling of rectangles, raw cell runs, saved screens,
 * cursor shapes and presenting to the console. The fixture installs a RecordingConsole and a
 * scroll hook that counts scrolls and notes the window's top row at the moment of each scroll.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "platform/clock.h"
#include "platform/console.h"
#include "support/recording_console.h"
#include "support/screen_text.h"

namespace corvane {
namespace {

// Counted by the scroll hook and reset in SetUp, so each test sees only its own scrolls.
int scrollCalls = 0;
std::string topRowAtScroll;  // the window's top row as the scroll hook saw it

void CountScroll() {
  ++scrollCalls;
  // Read inside the hook, so it shows the window as it was just before the scroll moved it.
  topRowAtScroll = ScreenRowText(ScreenWindow().top);
}

class ScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    scrollCalls = 0;
    topRowAtScroll.clear();
    screen.ScrollHook = CountScroll;
    // No clear hook, so ClearWindow calls nothing outside the screen.
    screen.ClearHook = nullptr;
    InstallConsole(&console);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    // Unhooked before the reset so no later test counts into these globals.
    screen.ScrollHook = nullptr;
    ResetScreen();
  }

  // Column and row are absolute screen positions, not window ones.
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(screen.cursorColumn, column);
    EXPECT_EQ(screen.cursorRow, row);
  }

  RecordingConsole console;
};

std::string Repeat(char c, int count) {
  return std::string(count, c);
}

// ---- Output driver ----

struct WrapCase {
  const char* name;
  std::string after;  // written after 80 'a' from column 1 of row 1
  int column, row;    // the cursor afterwards
  bool pending;
  // Zero means no 'x' is expected anywhere.
  int markColumn, markRow;  // where the letter 'x' is expected, or 0
};

// 80 'a' from column 1 leave the cursor at column 81 with a wrap pending; the next bytes decide
// it. A letter wraps to row 2, a line feed moves down and keeps the wrap pending, a carriage
// return cancels it, and a backspace lands on column 80 so the 'x' overwrites it and the wrap is
// pending again.
TEST_F(ScreenTest, DeferredWrapAfterColumn80) {
  const WrapCase cases[] = {
      {"nothing", "", 81, 1, true, 0, 0},
      {"printable wraps", "x", 2, 2, false, 1, 2},
      {"crlf then letter", "\r\nx", 2, 2, false, 1, 2},
      {"lf keeps the pending wrap", "\nx", 2, 3, false, 1, 3},
      {"lf alone", "\n", 81, 2, true, 0, 0},
      {"cr cancels", "\rx", 2, 1, false, 1, 1},
      {"backspace steps back onto column 80", "\bx", 81, 1, true, 80, 1},
      {"bell keeps it", "\ax", 2, 2, false, 1, 2},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreen();
    SetWindow(1, 1, 80, 25);
    WriteText(Repeat('a', 80) + c.after);
    ExpectCursor(c.column, c.row);
    EXPECT_EQ(screen.PendingWrap, c.pending);
    EXPECT_EQ(WindowColumn(), c.column);
    if (c.markColumn) {
      EXPECT_EQ(ScreenRowText(c.markRow)[c.markColumn - 1], 'x');
    }
    // When the 'x' went elsewhere, row 1 must still hold all 80 letters.
    if (c.markRow != 1) {
      EXPECT_EQ(ScreenRowText(1), Repeat('a', 80));
    }
    // Only rows 1 to 3 of 25 are reached, so no case may scroll.
    EXPECT_EQ(scrollCalls, 0);
  }
}

TEST_F(ScreenTest, WrapInOneCallMatchesByteByByte) {
  // Runs are copied in bulk; the result must be what writing one byte at a
  // time gives, for any mix of text and control bytes, windows and modes.
  std::mt19937 random(12345);
  // sizeof minus 1 leaves out the terminator; the NUL written inside the literal is still picked,
  // as a glyph.
  const char alphabet[] = "abcdefgh\r\n\b\x1b\x00\x09";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int length = 1 + random() % 400;
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof(alphabet) - 1)];
    int top = 1 + random() % 25;
    // Bottom is drawn from top to 25, so the window is never empty.
    int bottom = top + random() % (26 - top);
    bool autoWrap = random() % 4 != 0;
    // Column 81 is allowed so some rounds start with a wrap already pending.
    int startColumn = 1 + random() % 81;
    int startRow = 1 + random() % 25;

    // Both runs rebuild the same start state, so any difference comes from how the text was
    // written.
    auto run = [&](bool bytewise) {
      ResetScreen();
      screen.TerminalTop = 1;
      SetWindow(1, top, 80, bottom);
      screen.AutoWrap = autoWrap;
      MoveCursor(startColumn, startRow);
      scrollCalls = 0;
      if (bytewise) {
        for (char c : text) WriteText(std::string_view(&c, 1));
      } else {
        WriteText(text);
      }
      // Cells, cursor, pending flag and scroll count must all agree between bulk and byte-wise
      // writing.
      return std::tuple(screen.cells, screen.cursorColumn, screen.cursorRow, screen.PendingWrap,
                        scrollCalls);
    };
    auto whole = run(false);
    auto bytes = run(true);
    ASSERT_TRUE(whole == bytes) << "round " << round;
    EXPECT_GE(std::get<2>(whole), 1);
    EXPECT_LE(std::get<2>(whole), 25);
  }
}

// The window covers rows 2 to 25, so window row 24 is screen row 25, the bottom.
TEST_F(ScreenTest, FullBottomRowScrollsOnceWithBlankInAttribute7) {
  SetWindow(1, 2, 80, 25);
  WriteText("top");
  SetForeground(15);
  SetBackground(1);
  MoveInWindow(1, 24);
  WriteText(Repeat('A', 80));
  // 80 letters fill the bottom row and leave a wrap pending, which does not scroll yet.
  EXPECT_EQ(scrollCalls, 0);
  WriteText("B");
  EXPECT_EQ(scrollCalls, 1);
  EXPECT_EQ(topRowAtScroll.substr(0, 3), "top");  // the hook runs before the scroll
  EXPECT_EQ(ScreenRowText(1), Repeat(' ', 80));   // outside the window
  // The full row moved up from 25 to 24.
  EXPECT_EQ(ScreenRowText(24), Repeat('A', 80));
  EXPECT_EQ(ScreenRowText(25), "B" + Repeat(' ', 79));
  // Only "B" has the current 0x1F; the rest of the new bottom row is blank in attribute 7, not in
  // the current colour.
  EXPECT_EQ(ScreenAttrAt(1, 25), 0x1F);
  for (int column = 2; column <= 80; ++column) ASSERT_EQ(ScreenAttrAt(column, 25), 7);
  ExpectCursor(2, 25);
}

TEST_F(ScreenTest, LineFeedAtBottomScrollsAndKeepsColumn) {
  SetWindow(1, 2, 80, 25);
  MoveInWindow(10, 24);
  // 'x' goes to column 10 of row 25. Each line feed scrolls once and keeps column 11, so 'x' ends
  // on row 23 and 'y' lands at column 11 of row 25.
  WriteText("x\n\ny");
  EXPECT_EQ(scrollCalls, 2);
  EXPECT_EQ(ScreenRowText(23)[9], 'x');
  EXPECT_EQ(ScreenRowText(25)[10], 'y');
  ExpectCursor(12, 25);
}

TEST_F(ScreenTest, CursorBelowScrollRegion) {
  // Line feeds below the window go down to the screen's last row and stay
  // there; a wrap below the window scrolls it and goes on on its bottom row.
  screen.TerminalTop = 1;
  SetWindow(1, 1, 80, 10);
  WriteText("top");
  // Row 24 is below the window of rows 1 to 10.
  MoveCursor(75, 24);
  // The line feeds stop at row 25 without scrolling. "012345" fills columns 75 to 80, then the
  // wrap scrolls the window once and "6789" starts at row 10, column 1.
  WriteText("\n\n0123456789");
  EXPECT_EQ(scrollCalls, 1);
  EXPECT_EQ(topRowAtScroll.substr(0, 3), "top");
  ExpectCursor(5, 10);
  EXPECT_EQ(ScreenRowText(25).substr(74), "012345");
  EXPECT_EQ(ScreenRowText(10).substr(0, 5), "6789 ");
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "   ");
}

struct ControlCase {
  const char* name;
  std::string text;  // written at column 1 of row 1
  std::string shown;
  int column;
  int beeps;
};

// Backspace moves without erasing and stops at column 1. Bell only beeps. ESC, NUL, tab, form feed
// and DEL take a column each as glyphs.
TEST_F(ScreenTest, ControlBytes) {
  const ControlCase cases[] = {
      {"backspace in column 1", "\bab", "ab", 3, 0},
      {"backspace moves without erasing", "ab\b", "ab", 2, 0},
      {"backspace then overwrite", "ab\bc", "ac", 3, 0},
      {"bell shows nothing", "a\ab", "ab", 3, 1},
      {"escape is a glyph", "a\x1b[", "a\x1b[", 4, 0},
      {"other controls are glyphs", std::string("\x00\x09\x0c\x7f", 4),
       std::string("\x00\x09\x0c\x7f", 4), 5, 0},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreen();
    // The console counter lives across cases, so it is cleared for each one.
    console.beeps = 0;
    WriteText(c.text);
    EXPECT_EQ(ScreenRowText(1).substr(0, c.shown.size()), c.shown);
    // The rest of the row must be blank, so nothing was drawn past the shown text.
    EXPECT_EQ(ScreenRowText(1).substr(c.shown.size()), Repeat(' ', 80 - c.shown.size()));
    ExpectCursor(c.column, 1);
    EXPECT_EQ(console.beeps, c.beeps);
  }
}

TEST_F(ScreenTest, WriteLine) {
  WriteLine("ab");
  ExpectCursor(1, 2);
  // With no text, WriteLine only moves to column 1 of the next row.
  WriteLine();
  ExpectCursor(1, 3);
  WriteLine(ShortString("cd"));
  EXPECT_EQ(ScreenRowText(3).substr(0, 2), "cd");
}

TEST_F(ScreenTest, AutoWrapOffHidesTextBeyondColumn80) {
  screen.AutoWrap = false;
  // 'b' lands in column 80 and 'c' is dropped, but the cursor still advances to 82 with no wrap
  // pending.
  WriteText(Repeat('a', 79) + "bc");
  EXPECT_EQ(ScreenRowText(1), Repeat('a', 79) + "b");
  EXPECT_EQ(ScreenRowText(2), Repeat(' ', 80));
  EXPECT_EQ(screen.cursorColumn, 82);
  EXPECT_FALSE(screen.PendingWrap);
  WriteText(Repeat('d', 100000));  // the column stops counting somewhere
  EXPECT_EQ(ScreenRowText(2), Repeat(' ', 80));
  // Carriage return and line feed still work after the hidden text, placing 'z' at row 2, column
  // 1.
  WriteText("\r\nz");
  EXPECT_EQ(ScreenRowText(2)[0], 'z');
  EXPECT_EQ(scrollCalls, 0);
}

TEST_F(ScreenTest, TextGoesInCurrentAttr) {
  SetForeground(14);
  SetBackground(4);
  WriteText("hi");
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x4E);
  EXPECT_EQ(ScreenAttrAt(2, 1), 0x4E);
  // Column 3 was not written, so it keeps the reset attribute 7.
  EXPECT_EQ(ScreenAttrAt(3, 1), 7);
}

// ---- Colours, window and cursor ----

TEST_F(ScreenTest, Colours) {
  // From the table: foreground 17 over 0x17 gives colour 1 with bit 7 set (0x91), while foreground
  // 1 over 0x97 clears bit 7 (0x11). Background 12 over 0x8F fills the high nibble with 0xC
  // (0xCF), and background 0 over 0x7F clears it (0x0F).
  struct Case {
    uint8_t start;
    bool foreground;
    int colour;
    uint8_t expected;
  } const cases[] = {
      {0x07, true, 15, 0x0F},  {0x97, true, 1, 0x11},  {0x17, true, 17, 0x91},
      {0x17, true, 255, 0x9F}, {0x07, false, 1, 0x17}, {0x8F, false, 12, 0xCF},
      {0x7F, false, 0, 0x0F},
  };
  for (const Case& c : cases) {
    screen.CurrentAttr = c.start;
    if (c.foreground) {
      SetForeground(c.colour);
    } else {
      SetBackground(c.colour);
    }
    EXPECT_EQ(screen.CurrentAttr, c.expected) << int(c.start) << " " << c.colour;
  }
}

TEST_F(ScreenTest, SetWindowAcceptsOnlyRectanglesOnTheScreen) {
  SetWindow(1, 2, 80, 25);
  MoveInWindow(5, 5);
  const WindowRect before = screen.OutputWindow;
  // Rejected in order: bottom 26, left 0, top 0, right 81, right left of left, bottom above top.
  const int rejected[][4] = {{1, 2, 80, 26}, {0, 1, 80, 25},  {1, 0, 80, 25},
                             {1, 1, 81, 25}, {40, 1, 39, 25}, {1, 10, 80, 9}};
  for (const auto& r : rejected) {
    SetWindow(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(screen.OutputWindow, before);
    // Window row 5 of a window starting at row 2 is screen row 6, and no rejected call may move
    // it.
    ExpectCursor(5, 6);
  }
  // 76 letters from column 5 reach column 81, leaving a wrap pending.
  WriteText(Repeat('a', 76));  // pending wrap at column 81
  // An accepted window homes the cursor to its top-left corner and drops the pending wrap.
  SetWindow(1, 3, 80, 20);
  EXPECT_EQ(screen.OutputWindow, (WindowRect{1, 3, 80, 20}));
  ExpectCursor(1, 3);
  EXPECT_FALSE(screen.PendingWrap);
}

TEST_F(ScreenTest, MoveInWindowIgnoresMovesOutsideTheWindow) {
  SetWindow(1, 5, 80, 10);
  // The window starts at row 5, so window row 2 is screen row 6.
  MoveInWindow(3, 2);
  ExpectCursor(3, 6);
  // The window is 6 rows tall, so row 7 is outside it, as are columns 0, 81 and negative values.
  const int rejected[][2] = {{0, 1}, {1, 0}, {81, 1}, {1, 7}, {-1, 2}};
  for (const auto& m : rejected) {
    MoveInWindow(m[0], m[1]);
    ExpectCursor(3, 6);
  }
  WriteText(Repeat('a', 78));
  ASSERT_TRUE(screen.PendingWrap);
  // Window row 6 is screen row 10; the move clears the pending wrap left by the 78 letters.
  MoveInWindow(80, 6);
  ExpectCursor(80, 10);
  EXPECT_FALSE(screen.PendingWrap);
  EXPECT_EQ(WindowColumn(), 80);
  EXPECT_EQ(WindowRow(), 6);
  // Terminal rows count from screen.TerminalTop, which the reset leaves at 2, so screen row 10 is
  // terminal row 9.
  EXPECT_EQ(TerminalRow(), 9);
}

TEST_F(ScreenTest, MoveCursorAddressesAndClamps) {
  struct Case {
    bool originMode;
    int terminalTop;
    int column, row;
    int expectedColumn, expectedRow;
    bool pending;
  } const cases[] = {
      {false, 2, 1, 1, 1, 2, false},
      {false, 1, 1, 1, 1, 1, false},
      {false, 2, 81, 3, 81, 4, true},
      {false, 2, 80, 24, 80, 25, false},
      {false, 2, 0, 0, 1, 1, false},
      {false, 2, 500, 500, 81, 25, true},
      {false, 2, -9, -2000000000, 1, 1, false},
      {false, 2, 2000000000, 2000000000, 81, 25, true},
      {true, 2, 3, 2, 3, 6, false},
      {true, 2, 1, 30, 1, 25, false},
  };
  for (const Case& c : cases) {
    ResetScreen();
    screen.TerminalTop = c.terminalTop;
    SetWindow(1, 5, 80, 20);
    screen.OriginMode = c.originMode;
    MoveCursor(c.column, c.row);
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " origin " << c.originMode);
    ExpectCursor(c.expectedColumn, c.expectedRow);
    EXPECT_EQ(screen.PendingWrap, c.pending);
  }
}

TEST_F(ScreenTest, ClearWindowAfterColumn80HomesTheCursor) {
  SetWindow(1, 2, 80, 25);
  SetBackground(1);
  WriteText(Repeat('a', 80));
  ASSERT_TRUE(screen.PendingWrap);
  // Clearing homes the cursor to the window's corner, row 2, and drops the wrap pending at column
  // 81.
  ClearWindow();
  ExpectCursor(1, 2);
  EXPECT_FALSE(screen.PendingWrap);
  WriteText("x");
  EXPECT_EQ(ScreenRowText(2), "x" + Repeat(' ', 79));
  EXPECT_EQ(ScreenRowText(3), Repeat(' ', 80));
  // The clear uses the current attribute, blue background 0x17, while row 1 outside the window
  // keeps 7.
  EXPECT_EQ(ScreenAttrAt(80, 25), 0x17);
  EXPECT_EQ(ScreenAttrAt(1, 1), 7);  // outside the window
}

TEST_F(ScreenTest, ClearToLineEnd) {
  const std::string row = Repeat('a', 80);
  WriteText(row);
  SetBackground(2);
  // The cursor is at column 81 after a full row, so there is nothing to its right to clear.
  ClearToLineEnd();  // column 81: nothing to clear
  EXPECT_EQ(ScreenRowText(1), row);
  // Row 0 clamps to row 1 of the screen.
  MoveCursor(40, 0);
  ClearToLineEnd();
  EXPECT_EQ(ScreenRowText(1), Repeat('a', 39) + Repeat(' ', 41));
  EXPECT_EQ(ScreenAttrAt(39, 1), 7);
  // Cleared cells take the current attribute 0x27, starting at the cursor's own column.
  EXPECT_EQ(ScreenAttrAt(40, 1), 0x27);
  EXPECT_EQ(ScreenAttrAt(80, 1), 0x27);
  ExpectCursor(40, 1);
}

// ---- Scrolling and cell runs ----

ScreenCell Pattern(int column, int row) {
  // Row goes in the character and column in the attribute, so a cell moved to the wrong place is
  // easy to spot.
  return ScreenCell{static_cast<uint8_t>('A' + row), static_cast<uint8_t>(column)};
}

void FillPattern() {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ScreenCell cell = Pattern(column, row);
      // As the sizeof calls further down show, the length is in bytes; here 2 covers one cell.
      PutCells(row, column, 2, &cell);
    }
}

// A cell inside the rectangle takes the cell `lines` rows below it when scrolling up, or above it
// when scrolling down, and takes the fill when that source is outside the rectangle. With rows 5
// to 10 and 2 lines up, row 5 gets row 7 and rows 9 and 10 get the fill; 30 lines fill the whole
// rectangle. Cells outside are untouched.
TEST_F(ScreenTest, ScrollRegionMovesOnlyTheRectangle) {
  const ScreenCell fill{'.', 0x70};
  const WindowRect rectangles[] = {{10, 5, 20, 10}, {1, 5, 80, 10}, {1, 1, 80, 25}};
  for (const WindowRect& r : rectangles) {
    for (ScrollDirection direction : {ScrollDirection::kUp, ScrollDirection::kDown}) {
      for (int lines : {1, 2, 5, 6, 30}) {
        SCOPED_TRACE(testing::Message()
                     << r.left << "," << r.top << "-" << r.right << "," << r.bottom
                     << (direction == ScrollDirection::kUp ? " up " : " down ") << lines);
        FillPattern();
        ScrollRegion(r.left, r.top, r.right, r.bottom, lines, direction, fill);
        for (int row = 1; row <= 25; ++row)
          for (int column = 1; column <= 80; ++column) {
            ScreenCell expected = Pattern(column, row);
            if (column >= r.left && column <= r.right && row >= r.top && row <= r.bottom) {
              int from = direction == ScrollDirection::kUp ? row + lines : row - lines;
              expected = from >= r.top && from <= r.bottom ? Pattern(column, from) : fill;
            }
            ScreenCell actual;
            GetCells(row, column, 2, &actual);
            ASSERT_EQ(actual, expected) << column << "," << row;
          }
      }
    }
  }
}

TEST_F(ScreenTest, CellRunsContinueAcrossRowEndsAndStopAtTheScreenEnd) {
  const ScreenCell run[4] = {{'1', 1}, {'2', 2}, {'3', 3}, {'4', 4}};
  SetForeground(3);
  MoveCursor(5, 5);
  // Starting at column 79, a four-cell run continues onto columns 1 and 2 of row 2.
  PutCells(1, 79, sizeof(run), run);
  EXPECT_EQ(ScreenRowText(1).substr(78), "12");
  EXPECT_EQ(ScreenRowText(2).substr(0, 2), "34");
  EXPECT_EQ(ScreenAttrAt(2, 2), 4);
  ScreenCell back[4];
  GetCells(1, 79, sizeof(back), back);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], run[i]);
  // The current attribute is also left alone; the run's own attributes are stored as given.
  ExpectCursor(5, 6);  // cell runs never move the cursor
  EXPECT_EQ(screen.CurrentAttr, 3);

  // A run that would pass the last cell is cut there; the buffer keeps the rest.
  PutCells(25, 79, sizeof(run), run);
  EXPECT_EQ(ScreenRowText(25).substr(78), "12");
  ScreenCell tail[4];
  for (ScreenCell& cell : tail) cell = ScreenCell{0, 0};
  // Reading four cells from the last cell returns only one; the untouched zeros show the read
  // stopped at the screen end.
  GetCells(25, 80, sizeof(tail), tail);
  EXPECT_EQ(tail[0], run[1]);
  EXPECT_EQ(tail[1], (ScreenCell{0, 0}));

  // Runs starting off the screen do nothing.
  const ScreenImage before = screen.cells;
  // Rows 0 and 26 and column 81 are off the screen.
  PutCells(0, 1, 2, run);
  PutCells(26, 1, 2, run);
  PutCells(1, 81, 2, run);
  EXPECT_TRUE(screen.cells == before);
}

TEST_F(ScreenTest, ShowImageAndReadingTheWholeScreen) {
  ScreenImage image;
  // Indexes wrap in uint8_t, giving a varied, known pattern for the whole screen.
  for (size_t i = 0; i < image.size(); ++i) image[i] = {uint8_t(i), uint8_t(i >> 3)};
  ShowImage(image);
  ScreenImage back;
  GetCells(1, 1, sizeof(back), back.data());
  EXPECT_TRUE(back == image);
}

// ---- Saved screens ----

TEST_F(ScreenTest, SaveAndRestoreRoundTrip) {
  SetWindow(1, 2, 80, 25);
  SetForeground(11);
  SetBackground(1);
  WriteText("picture\r\nsecond line");
  MoveInWindow(80, 10);
  // 'z' lands in column 80 of screen row 11, leaving a wrap pending at 81.
  WriteText("z");  // pending wrap at column 81
  const ScreenImage picture = screen.cells;
  const uint8_t attr = screen.CurrentAttr;
  SaveScreen(1);

  // A pop-up with its own colour, window, cursor and origin mode.
  SetForeground(0);
  SetBackground(7);
  SetWindow(20, 5, 60, 15);
  ClearWindow();
  WriteText("pop-up");
  screen.OriginMode = true;
  SaveScreen(2);
  // Restoring brings back cells, attribute, window, cursor and pending wrap, undoing everything
  // the pop-up changed.
  RestoreScreen(1);

  EXPECT_TRUE(screen.cells == picture);
  EXPECT_EQ(screen.CurrentAttr, attr);
  EXPECT_EQ(screen.OutputWindow, (WindowRect{1, 2, 80, 25}));
  ExpectCursor(81, 11);
  EXPECT_TRUE(screen.PendingWrap);

  RestoreScreen(2);  // slot 2 still holds the pop-up
  EXPECT_EQ(ScreenRowText(5).substr(19, 6), "pop-up");
  EXPECT_EQ(screen.OutputWindow, (WindowRect{20, 5, 60, 15}));
  // ClearWindow homed the cursor to column 20, row 5, and the six letters of "pop-up" moved it to
  // column 26.
  ExpectCursor(26, 5);
}

TEST_F(ScreenTest, UnsavedSlotRestoresZeroImage) {
  WriteText("text");
  RestoreScreen(3);
  // A slot never saved restores every cell as a NUL character in attribute 0.
  EXPECT_EQ(ScreenRowText(1), std::string(80, '\0'));
  EXPECT_EQ(ScreenAttrAt(1, 1), 0);
}

// ---- Cursor shape ----

TEST_F(ScreenTest, CursorShapeClasses) {
  struct Case {
    uint16_t shape;
    CursorSize size;
  } const cases[] = {
      {0x0E0F, CursorSize::kSmall},  {0x0607, CursorSize::kSmall},  {0x0707, CursorSize::kSmall},
      {0x0F0E, CursorSize::kSmall},  {0x0D0F, CursorSize::kLarge},  {0x000F, CursorSize::kLarge},
      {0x2000, CursorSize::kHidden}, {0x200F, CursorSize::kHidden}, {0x3F00, CursorSize::kHidden},
  };
  for (const Case& c : cases) {
    screen.cursorShape = c.shape;
    // Examples: 0x200F counts as hidden, 0x000F and 0x0D0F as large, 0x0607 and 0x0F0E as small.
    EXPECT_EQ(CurrentCursorSize(), c.size) << std::hex << c.shape;
    EXPECT_EQ(CursorVisible(), c.size != CursorSize::kHidden);
  }
  HideCursor();
  EXPECT_FALSE(CursorVisible());
  ShowCursor();
  // ShowCursor always gives the standard small shape 0x0E0F.
  EXPECT_EQ(screen.cursorShape, 0x0E0F);
}

TEST_F(ScreenTest, HideKeepSizeAndShowKeptSize) {
  // On a visible cursor it changes nothing.
  ShowCursorKeptSize();  // visible: left alone
  EXPECT_EQ(screen.cursorShape, 0x0E0F);

  screen.cursorShape = 0x000F;  // large
  HideCursorKeepSize();
  EXPECT_FALSE(CursorVisible());
  // A second hide must not record "hidden" over the large size saved by the first.
  HideCursorKeepSize();  // already hidden: the recorded size stays
  ShowCursorKeptSize();
  EXPECT_EQ(CurrentCursorSize(), CursorSize::kLarge);

  screen.cursorShape = 0x0607;  // small
  HideCursorKeepSize();
  ShowCursorKeptSize();
  // A small size comes back as the standard 0x0E0F, not as the 0x0607 it was.
  EXPECT_EQ(screen.cursorShape, 0x0E0F);

  // After a reset nothing is recorded, so the cursor comes back small.
  ResetScreen();  // nothing recorded: small
  HideCursor();
  ShowCursorKeptSize();
  EXPECT_EQ(screen.cursorShape, 0x0E0F);
}

// ---- Presenting ----

class FakeClock : public Clock {
 public:
  uint64_t MonotonicMillis() override { return millis; }
  LocalTime Now() override { return {}; }
  // Sleeping only advances the fake time, so timed code runs without waiting.
  void SleepMillis(int ms) override { millis += ms; }
  uint64_t millis = 1000;
};

// A present reaches the console only when the cells, the cursor position or the cursor size
// changed since the last one.
TEST_F(ScreenTest, PresentSendsOnlyChanges) {
  PresentScreen();
  EXPECT_EQ(console.presents, 1);
  PresentScreen();
  EXPECT_EQ(console.presents, 1);

  WriteText("hi");
  PresentScreen();
  EXPECT_EQ(console.presents, 2);
  EXPECT_EQ(console.lastImage[1].character, 'i');
  EXPECT_EQ(console.lastColumn, 3);
  EXPECT_EQ(console.lastRow, 1);
  EXPECT_EQ(console.lastCursor, CursorSize::kSmall);

  MoveCursor(81, 3);  // a cursor move alone is shown too
  PresentScreen();
  EXPECT_EQ(console.presents, 3);
  EXPECT_EQ(console.lastColumn, 81);
  // Row 3 counts from TerminalTop 2, so it is screen row 4.
  EXPECT_EQ(console.lastRow, 4);

  HideCursor();
  PresentScreen();
  EXPECT_EQ(console.presents, 4);
  EXPECT_EQ(console.lastCursor, CursorSize::kHidden);

  // With no console installed both present calls do nothing, and the changed "x" does not count as
  // shown once the console is back.
  InstallConsole(nullptr);
  WriteText("x");
  PresentScreen();  // nothing installed: nothing to do
  PresentScreenIfDue();
  InstallConsole(&console);
  EXPECT_EQ(console.presents, 4);
}

TEST_F(ScreenTest, PresentIfDueWaitsFifteenMilliseconds) {
  FakeClock clock;
  InstallClock(&clock);
  WriteText("a");
  // The first change is presented at once.
  PresentScreenIfDue();
  EXPECT_EQ(console.presents, 1);
  WriteText("b");
  // 14 ms after the last present is too early, so "b" waits.
  clock.millis += 14;
  PresentScreenIfDue();
  EXPECT_EQ(console.presents, 1);
  clock.millis += 1;
  PresentScreenIfDue();
  EXPECT_EQ(console.presents, 2);
  clock.millis += 100;
  PresentScreenIfDue();  // nothing changed
  EXPECT_EQ(console.presents, 2);
  WriteText("c");
  // More than 15 ms have passed since the last present, so "c" goes out at once.
  PresentScreenIfDue();
  EXPECT_EQ(console.presents, 3);
  InstallClock(nullptr);
}

TEST_F(ScreenTest, GenerationCountsVisibleChanges) {
  uint64_t start = screen.generation;
  WriteText("abc");
  // One call that changes cells bumps the counter once, not once per character.
  EXPECT_EQ(screen.generation, start + 1);
  // Cursor moves and beeps leave the counter alone.
  WriteText("\r\a");  // moves and beeps only
  EXPECT_EQ(screen.generation, start + 1);
  ClearWindow();
  EXPECT_GT(screen.generation, start + 1);
}

}  // namespace
}  // namespace corvane
