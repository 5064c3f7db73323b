/*
 * Tests for WritePipeText and WritePipeLine, which turn "|NN" codes into changes of
 * screen.CurrentAttr instead of printing them. Each table case starts from a fresh screen and an
 * 80x25 window at a chosen attribute, then checks three things: row 1's characters with the
 * attribute of each, the final attribute, and the cursor column. The other tests cover "|cr" line
 * breaks, and the "|" plus 0x0E 0x0F pair that switches codes off and back on. They also check
 * that codes are on again at each call and that empty text leaves the screen untouched.
 */
#include "screen/pipe_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "support/screen_text.h"

namespace corvane {
namespace {

class PipeTextTest : public testing::Test {
 protected:
  // Resetting on both sides keeps one test's attribute, window and cursor from reaching the next.
  void SetUp() override { ResetScreen(); }
  void TearDown() override { ResetScreen(); }
};

struct PipeCase {
  const char* name;
  uint8_t startAttr;
  std::string text;
  std::string shown;           // row 1 from column 1
  std::vector<uint8_t> attrs;  // attribute of each shown character
  uint8_t endAttr;
};

// Worked cases from the table: "|17|05x" from 7 sets background 1 (0x17), then foreground 5,
// giving 0x15. Backgrounds wrap, so |24 acts like |16 (black) and |28 gives red (0x47). Foreground
// 15 over 0xF7 clears the blink bit, giving 0x7F.
const PipeCase kPipeCases[] = {
    {"foreground codes", 7, "|07a|15b", "ab", {0x07, 0x0F}, 0x0F},
    {"code above 31 is text", 7, "|45x", "|45x", {7, 7, 7, 7}, 7},
    {"code 32 is text", 7, "|32", "|32", {7, 7, 7}, 7},
    {"bar at the end", 7, "ab|", "ab|", {7, 7, 7}, 7},
    {"bar and one digit at the end", 7, "ab|1", "ab|1", {7, 7, 7, 7}, 7},
    {"background 16 is black", 7, "|15|16x", "x", {0x0F}, 0x0F},
    {"background 24 is black too", 0x47, "|15|24x", "x", {0x0F}, 0x0F},
    {"background 28 is red", 7, "|28x", "x", {0x47}, 0x47},
    {"background then foreground", 7, "|17|05x", "x", {0x15}, 0x15},
    {"foreground clears blink", 0xF7, "|15x", "x", {0x7F}, 0x7F},
    {"00 resets everything", 0x9E, "a|00b", "ab", {0x9E, 0x07}, 0x07},
    {"text before a code keeps its colour",
     0x1F,
     "ab|04cd",
     "abcd",
     {0x1F, 0x1F, 0x14, 0x14},
     0x14},
    {"bar before a code", 0x1F, "||07a", "|a", {0x1F, 0x17}, 0x17},
    {"bar before a non-code", 7, "|x|0a|CR", "|x|0a|CR", {7, 7, 7, 7, 7, 7, 7, 7}, 7},
    {"codes on while on is consumed",
     7,
     "a|\x0f\x0e"
     "b",
     "ab",
     {7, 7},
     7},
    {"codes off", 7, "|\x0e\x0f|07|cr|20x", "|07|cr|20x", std::vector<uint8_t>(10, 7), 7},
    {"codes off then on again",
     0x1F,
     "|\x0e\x0f|07|\x0f\x0e|07x",
     "|07x",
     {0x1F, 0x1F, 0x1F, 0x17},
     0x17},
    {"control pair needs the bar", 7, "\x0e\x0f|07x", "\x0e\x0fx", {7, 7, 7}, 7},
};

TEST_F(PipeTextTest, Codes) {
  for (const PipeCase& c : kPipeCases) {
    SCOPED_TRACE(c.name);
    ResetScreen();
    SetWindow(1, 1, 80, 25);
    screen.CurrentAttr = c.startAttr;
    WritePipeText(c.text);
    // Guards the table itself: the per-column loop below assumes one attribute per shown
    // character.
    ASSERT_EQ(c.attrs.size(), c.shown.size());
    // The row is padded to 80 columns, so any stray character written past the shown text fails
    // here.
    EXPECT_EQ(ScreenRowText(1), c.shown + std::string(80 - c.shown.size(), ' '));
    for (size_t i = 0; i < c.attrs.size(); ++i)
      EXPECT_EQ(ScreenAttrAt(static_cast<int>(i) + 1, 1), c.attrs[i]) << "column " << i + 1;
    EXPECT_EQ(screen.CurrentAttr, c.endAttr);
    // Codes take no columns, so the cursor sits right after the shown characters.
    EXPECT_EQ(screen.cursorColumn, static_cast<int>(c.shown.size()) + 1);
  }
}

TEST_F(PipeTextTest, CrStartsANewLine) {
  SetWindow(1, 1, 80, 25);
  // Each "|cr" returns to column 1 of the next row, so two of them leave the cursor at row 3,
  // column 1.
  WritePipeText("ab|crcd|cr");
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "ab ");
  EXPECT_EQ(ScreenRowText(2).substr(0, 3), "cd ");
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 3);
}

TEST_F(PipeTextTest, CodesAreOnAtTheStartOfEveryCall) {
  SetWindow(1, 1, 80, 25);
  // The first call switches codes off; the second must still read "|14" as yellow (0x0E).
  WritePipeText("|\x0e\x0f");
  WritePipeText("|14x");
  EXPECT_EQ(ScreenRowText(1).substr(0, 2), "x ");
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x0E);
}

TEST_F(PipeTextTest, EmptyTextWritesNothing) {
  // Neither the std::string nor the ShortString overload may bump the visible-change counter or
  // move the cursor when given nothing.
  const uint64_t generation = screen.generation;
  WritePipeText("");
  WritePipeText(ShortString());
  EXPECT_EQ(screen.generation, generation);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(PipeTextTest, PipeLineEndsWithANewLine) {
  SetWindow(1, 1, 80, 25);
  // WritePipeLine applies codes, then moves to column 1 of the next row; each line keeps its own
  // colour.
  WritePipeLine("|12red");
  WritePipeLine(ShortString("|09blue"));
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "red ");
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x0C);
  EXPECT_EQ(ScreenRowText(2).substr(0, 5), "blue ");
  EXPECT_EQ(ScreenAttrAt(1, 2), 0x09);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 3);
}

}  // namespace
}  // namespace corvane
