// The backscroll history: what the scroll and clear captures keep, the
// 3000-row limit, and the viewer's paging over it.
#include "screen/backscroll.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"

// Every allocation of the test program is counted, so a test can tell that
// a stretch of capturing made none.
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace corvane {
namespace {

std::string RowText(const ScreenCell* row) {
  std::string text;
  for (int i = 0; i < kScreenColumns; ++i) text.push_back(static_cast<char>(row[i].character));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Kept(const Backscroll& backscroll, int number) {
  const ScreenCell* row = backscroll.BackscrollRow(number);
  return row != nullptr ? RowText(row) : "<none>";
}

std::string Numbered(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "L%04d", n);
  return text;
}

std::string ImageRowText(const ScreenImage& image, int row) {
  return RowText(image.data() + (row - 1) * kScreenColumns);
}

class BackscrollTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    terminal_.emulator.AbandonSequence();
    terminal_.emulator.ResetEmulator();
    terminal_.backscroll.InstallBackscroll();
  }
  void TearDown() override {
    screen.ScrollHook = nullptr;
    screen.ClearHook = nullptr;
  }

  // Lines "L0001" to "L<count>", each ended by CR LF: with a 24-row terminal
  // area the first count - 23 of them leave the top.
  void EmulateNumberedLines(int count) {
    for (int n = 1; n <= count; ++n) terminal_.emulator.Emulate(Numbered(n) + "\r\n");
  }

  Terminal terminal_;
};

TEST_F(BackscrollTest, InstallPutsBothCapturesIntoTheHooksWithNothingKept) {
  ASSERT_TRUE(screen.ScrollHook);
  ASSERT_TRUE(screen.ClearHook);
  EXPECT_EQ(terminal_.backscroll.BackscrollCount(), 0);
  EXPECT_EQ(terminal_.backscroll.BackscrollRow(1), nullptr);
  const ScreenCell* last = terminal_.backscroll.LastScrolledLine();
  for (int i = 0; i < kScreenColumns; ++i) EXPECT_EQ(last[i], (ScreenCell{0, 0}));
  // The hooks are this history's captures: the scroll hook reads the
  // terminal's first row, the clear hook keeps rows 2 to 24.
  screen.ScrollHook();
  EXPECT_EQ(last[0], (ScreenCell{' ', 7}));
  screen.ClearHook();
  EXPECT_EQ(terminal_.backscroll.BackscrollCount(), 23);
}

TEST_F(BackscrollTest, ScrolledLinesAreKeptOldestFirstWithTheirColours) {
  terminal_.emulator.Emulate("\x1b[1;31mred\x1b[0m\r\n");
  EmulateNumberedLines(30);
  // "red" and L0001 to L0007 have left the top.
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 8);
  EXPECT_EQ(Kept(terminal_.backscroll, 1), "red");
  EXPECT_EQ(terminal_.backscroll.BackscrollRow(1)[0].attribute, 12);
  EXPECT_EQ(terminal_.backscroll.BackscrollRow(1)[3], (ScreenCell{' ', 7}));
  EXPECT_EQ(Kept(terminal_.backscroll, 8), "L0007");
  EXPECT_EQ(ScreenRowText(2).substr(0, 5), "L0008");
}

TEST_F(BackscrollTest, AtThreeThousandRowsTheOldestIsDroppedForEachNewOne) {
  EmulateNumberedLines(3001 + 23);
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 3000);
  EXPECT_EQ(Kept(terminal_.backscroll, 1), "L0002");
  EXPECT_EQ(Kept(terminal_.backscroll, 2), "L0003");
  EXPECT_EQ(Kept(terminal_.backscroll, 3000), "L3001");
  EXPECT_EQ(terminal_.backscroll.BackscrollRow(3001), nullptr);
  // Round the ring once more: the order still reads oldest to newest.
  for (int n = 3025; n <= 6100; ++n) terminal_.emulator.Emulate(Numbered(n) + "\r\n");
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 3000);
  for (int i = 1; i <= 3000; i += 499)
    EXPECT_EQ(Kept(terminal_.backscroll, i), Numbered(6100 - 23 - 3000 + i));
  EXPECT_EQ(Kept(terminal_.backscroll, 3000), Numbered(6077));
}

TEST_F(BackscrollTest, CapturingAScrolledLineMakesNoAllocation) {
  EmulateNumberedLines(3100);  // the ring is full and wraps from here on
  ScreenCell row[kScreenColumns];
  long before = allocations.load();
  for (int n = 0; n < 5000; ++n) {
    row[0].character = static_cast<uint8_t>('A' + n % 26);
    row[1].character = static_cast<uint8_t>('a' + n / 26 % 26);
    PutCells(2, 1, sizeof row, row);
    terminal_.backscroll.CaptureScrolledLine();
  }
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(terminal_.backscroll.BackscrollCount(), 3000);
}

TEST_F(BackscrollTest, AStatusLineThatScrollsIsKeptOncePerChange) {
  for (const char* status : {"STATUS one", "STATUS one", "STATUS two", "STATUS one"}) {
    for (int i = 0; i < 4; ++i) {
      terminal_.emulator.Emulate(std::string("\x1b[1;1H") + status + "\x1b[K\x1b[24;1Hticker\r\n");
    }
  }
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 3);
  EXPECT_EQ(Kept(terminal_.backscroll, 1), "STATUS one");
  EXPECT_EQ(Kept(terminal_.backscroll, 2), "STATUS two");
  EXPECT_EQ(Kept(terminal_.backscroll, 3), "STATUS one");
  // The same characters in another colour are a change.
  terminal_.emulator.Emulate("\x1b[1;1H\x1b[32mSTATUS one\x1b[0m\x1b[24;1H\r\n");
  EXPECT_EQ(terminal_.backscroll.BackscrollCount(), 4);
}

TEST_F(BackscrollTest, ScrollCaptureReadsTheTerminalTopAndSkipsAScrollFromTheWindowTop) {
  // Inside a scrolling region the row offered is still the terminal area's
  // first row; it repeats, so it is kept once.
  terminal_.emulator.Emulate("HEADER\x1b[5;10r\x1b[10;1H");
  for (int i = 0; i < 5; ++i) terminal_.emulator.Emulate("region\r\n");
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 1);
  EXPECT_EQ(Kept(terminal_.backscroll, 1), "HEADER");
  // Index with the cursor on the window's first row: noted as the last
  // scrolled row, but not kept.
  terminal_.emulator.Emulate("\x1b[r\x1b[H");
  terminal_.emulator.Emulate(
      "TOP ROW\x1b[H\x1b"
      "D");
  EXPECT_EQ(terminal_.backscroll.BackscrollCount(), 1);
  EXPECT_EQ(RowText(terminal_.backscroll.LastScrolledLine()), "TOP ROW");
}

TEST_F(BackscrollTest, ClearingKeepsRowsTwoToTwentyFourTopToBottom) {
  struct Case {
    const char* clear;
    int top;
  } cases[] = {{"\x1b[2J", 2}, {"\f", 2}, {"\x1b[J", 2}, {"\x1b[1J", 2}, {"\x1b[2J", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "clear " << (c.clear[0] == '\f' ? "FF" : c.clear + 1) << " top " << c.top);
    SetUp();
    screen.TerminalTop = c.top;
    SetWindow(1, c.top, 80, 25);
    for (int row = c.top; row <= 25; ++row) {
      terminal_.emulator.Emulate("\x1b[" + std::to_string(row - c.top + 1) + ";1HR" +
                                 std::to_string(row));
    }
    terminal_.emulator.Emulate(c.clear);
    ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 25 - c.top);
    for (int row = c.top; row <= 24; ++row)
      EXPECT_EQ(Kept(terminal_.backscroll, row - c.top + 1), "R" + std::to_string(row));
    // The clear leaves the scroll capture's record alone.
    EXPECT_EQ(terminal_.backscroll.LastScrolledLine()[0], (ScreenCell{0, 0}));
  }
}

TEST_F(BackscrollTest, ClearingLeavesOutATopRowThatRepeatsTheNewestKeptRow) {
  // A status line kept by the scroll capture and still on the top row is
  // not kept a second time by the clear.
  terminal_.emulator.Emulate(
      "\x1b[1;1HSTATUS\x1b[24;1Hticker\r\n\x1b[1;1HSTATUS\x1b[2;1Hrow two\x1b[2J");
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 1 + 22);
  EXPECT_EQ(Kept(terminal_.backscroll, 1), "STATUS");
  EXPECT_EQ(Kept(terminal_.backscroll, 2), "row two");
  // After an ordinary scroll the top row is new, and the clear keeps it.
  SetUp();
  EmulateNumberedLines(25);
  terminal_.emulator.Emulate("\x1b[2J");
  ASSERT_EQ(terminal_.backscroll.BackscrollCount(), 2 + 23);
  EXPECT_EQ(Kept(terminal_.backscroll, 2), "L0002");
  EXPECT_EQ(Kept(terminal_.backscroll, 3), "L0003");
  EXPECT_EQ(Kept(terminal_.backscroll, 25), "L0025");
}

TEST(BackscrollViewFirstTest, KeysMoveTheViewWithinTheHistory) {
  struct Case {
    int first;
    uint8_t key;
    int count;
    int expected;
  } cases[] = {
      {50, 71, 100, 1},    // Home
      {1, 79, 100, 78},    // End
      {1, 79, 5, 1},       // End of a short history stays at the top
      {10, 72, 100, 9},    // Up
      {1, 72, 100, 1},     // Up at the top
      {77, 80, 100, 78},   // Down
      {78, 80, 100, 78},   // Down with the newest row already shown
      {1, 80, 23, 1},      // Down when everything fits
      {30, 73, 100, 8},    // PgUp
      {23, 73, 100, 1},    // PgUp that would land on row 1 exactly
      {10, 73, 100, 1},    // PgUp near the top
      {1, 81, 100, 23},    // PgDn
      {56, 81, 100, 78},   // PgDn that would show past the newest
      {1, 81, 10, 1},      // PgDn of a short history stays at the top
      {1, 81, 0, 1},       // nothing kept at all
      {40, 0, 100, 40},    // the zero before a scan code
      {40, 'G', 100, 1},   // letters with the keys' codes act alike
      {40, 'O', 100, 78},  //
      {40, 'H', 100, 39},  //
      {40, 'P', 100, 41},  //
      {40, 'I', 100, 18},  //
      {40, 'Q', 100, 62},  //
      {40, 'x', 100, 40},  // any other key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackscrollViewFirst(c.first, c.key, c.count), c.expected)
        << "first " << c.first << " key " << int(c.key) << " count " << c.count;
  }
}

class BackscrollViewerTest : public BackscrollTest {
 protected:
  void SetUp() override {
    BackscrollTest::SetUp();
    InstallConsole(&console_);
    keys_.ReplyWhenEmpty(27);
    terminal_.viewer.ResetBackscrollFind();
  }
  void TearDown() override {
    InstallConsole(nullptr);
    BackscrollTest::TearDown();
  }
  FakeClock clock_;
  RecordingConsole console_;
  ScriptedKeys keys_;
};

TEST_F(BackscrollViewerTest, OpensAtTheNewestRowsWithTheKeyBarAndEscRestores) {
  EmulateNumberedLines(23 + 40);  // L0001 to L0040 kept
  terminal_.emulator.Emulate("\x1b[33mlive\x1b[5;7H");
  ScreenImage before = screen.cells;
  int column = WindowColumn(), row = TerminalRow();
  WindowRect window = screen.OutputWindow;

  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  const ScreenImage& shown = console_.lastImage;
  EXPECT_EQ(ImageRowText(shown, 2), "L0018");
  EXPECT_EQ(ImageRowText(shown, 24), "L0040");
  EXPECT_EQ(console_.lastCursor, CursorSize::kHidden);
  std::string bar = ImageRowText(shown, 25);
  EXPECT_EQ(bar,
            " \x1e \x1f - scroll up / down         alt-g - grab text         esc - quit "
            "backscroll");
  for (int i = 0; i < kScreenColumns; ++i)
    EXPECT_EQ(shown[24 * kScreenColumns + i].attribute, 0x1B);
  EXPECT_EQ(shown[24 * kScreenColumns + 79].character, ' ');

  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(WindowColumn(), column);
  EXPECT_EQ(TerminalRow(), row);
  EXPECT_EQ(screen.OutputWindow, window);
  EXPECT_TRUE(CursorVisible());
}

TEST_F(BackscrollViewerTest, HomeShowsTheOldestAndPagingStepsTwentyTwoRows) {
  EmulateNumberedLines(23 + 100);
  struct Case {
    std::vector<uint8_t> scanCodes;
    const char* top;
  } cases[] = {
      {{71}, "L0001"},          // Home
      {{71, 81}, "L0023"},      // Home, PgDn
      {{71, 80, 80}, "L0003"},  // Home, Down, Down
      {{73}, "L0056"},          // PgUp from the newest
      {{71, 79}, "L0078"},      // Home, End
  };
  for (const Case& c : cases) {
    for (uint8_t code : c.scanCodes) keys_.Extended(code);
    keys_.Push(27);
    terminal_.viewer.ShowBackscroll();
    EXPECT_EQ(ImageRowText(console_.lastImage, 2), c.top);
    EXPECT_EQ(keys_.readsPastEnd, 0);
  }
}

TEST_F(BackscrollViewerTest, AShortHistoryShowsFromRowTwoWithBlackBelow) {
  EmulateNumberedLines(23 + 5);
  terminal_.emulator.Emulate("\x1b[2;1H");  // a row 1 of the status bar's own
  PutCells(1, 1, 2, std::array<ScreenCell, 1>{ScreenCell{'S', 0x5F}}.data());
  keys_.Extended(79);  // End
  keys_.Extended(81);  // PgDn
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  const ScreenImage& shown = console_.lastImage;
  EXPECT_EQ(ImageRowText(shown, 1).substr(0, 1), "S");
  for (int row = 2; row <= 6; ++row) EXPECT_EQ(ImageRowText(shown, row), Numbered(row - 1));
  for (int row = 7; row <= 24; ++row) {
    for (int i = 0; i < kScreenColumns; ++i)
      ASSERT_EQ(shown[(row - 1) * kScreenColumns + i], (ScreenCell{0, 0})) << "row " << row;
  }
}

TEST_F(BackscrollViewerTest, AnEmptyHistoryOpensAndCloses) {
  keys_.Extended(71);
  keys_.Extended(81);
  keys_.Extended(80);
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  EXPECT_EQ(ImageRowText(console_.lastImage, 2), std::string(80, '\0'));
  EXPECT_EQ(keys_.Remaining(), 0u);
}

TEST_F(BackscrollViewerTest, AltGGrabsFromTheViewAndTheViewerCarriesOn) {
  EmulateNumberedLines(23 + 40);
  terminal_.grab.ResetGrab();
  keys_.Extended(71);  // Home: L0001 on row 2
  keys_.Extended(34);  // Alt-G: the first rectangle starts on row 2
  keys_.Push(13);
  keys_.Extended(80);  // back in the viewer: Down
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  ASSERT_EQ(terminal_.grab.GrabCount(), 1);
  EXPECT_EQ(terminal_.grab.GrabLine(1), "L0001");
  EXPECT_EQ(ImageRowText(console_.lastImage, 2), "L0002");
  EXPECT_EQ(keys_.readsPastEnd, 0);
}

// The row of the last picture that shows text, 0 when none does; and
// whether the text's cells there are marked.
int ShownRowWith(const ScreenImage& image, const std::string& text) {
  for (int row = 2; row <= 24; ++row) {
    if (ImageRowText(image, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

TEST_F(BackscrollViewerTest, AltFFindsAndMarksThenTheSameTextMovesToOlderMatches) {
  EmulateNumberedLines(3000 + 23 + 200);  // the ring has wrapped
  const uint8_t kAltF = 33;
  keys_.Extended(kAltF);
  keys_.Type("l020\r");  // L0200 to L0209 are kept; the newest comes first
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  int row = ShownRowWith(console_.lastImage, "L0209");
  ASSERT_NE(row, 0);
  EXPECT_EQ(console_.ShownAttr(1, row), 0x30);
  EXPECT_EQ(console_.ShownAttr(4, row), 0x30);
  EXPECT_EQ(console_.ShownAttr(5, row), 0x07);

  // Alt-F offers the text again, Enter moves on to older matches; a new
  // opening starts from its view again.
  for (int i = 0; i < 3; ++i) {  // L0209 again, L0208, L0207
    keys_.Extended(kAltF);
    keys_.Push(13);
  }
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  row = ShownRowWith(console_.lastImage, "L0207");
  ASSERT_NE(row, 0);
  EXPECT_EQ(console_.ShownAttr(1, row), 0x30);
  EXPECT_EQ(console_.ShownAttr(1, row + 1), 0x07);  // L0208 no longer marked
  EXPECT_EQ(keys_.readsPastEnd, 0);
}

// The find field offers the last search whole: Enter takes it again, the
// first character typed replaces it, and Backspace or End first keeps it
// for editing.
TEST_F(BackscrollViewerTest, TheLastSearchIsReplacedByTypingOrKeptForEditing) {
  EmulateNumberedLines(23 + 300);
  const uint8_t kAltF = 33, kEnd = 79;
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;  // after Alt-F; Enter follows
    const char* found;
  } cases[] = {
      {"typing replaces it", {'l', '0', '1', '2'}, "L0129"},
      {"Enter alone finds the next older match", {}, "L0158"},
      {"Backspace keeps it for editing", {8, '4'}, "L0149"},
      {"End keeps it for editing", {0, kEnd, '3'}, "L0153"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.viewer.ResetBackscrollFind();
    keys_.Extended(kAltF);
    keys_.Type("L015\r");  // the newest match, L0159
    keys_.Extended(kAltF);
    for (uint8_t key : c.keys) keys_.Push(key);
    keys_.Push(13);
    keys_.Push(27);
    terminal_.viewer.ShowBackscroll();
    const int row = ShownRowWith(console_.lastImage, c.found);
    ASSERT_NE(row, 0);
    EXPECT_EQ(console_.ShownAttr(1, row), 0x30);
    EXPECT_EQ(keys_.readsPastEnd, 0);
  }
}

TEST_F(BackscrollViewerTest, AFindReachesTheScreenAndSaysNotFoundWhenNothingIsLeft) {
  EmulateNumberedLines(23 + 40);
  terminal_.emulator.Emulate("only on screen");
  const uint8_t kAltF = 33;
  keys_.Extended(kAltF);
  keys_.Type("ONLY ON\r");
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  EXPECT_EQ(ImageRowText(console_.lastImage, 24), "only on screen");
  EXPECT_EQ(console_.ShownAttr(1, 24), 0x30);
  EXPECT_EQ(ImageRowText(console_.lastImage, 23), "L0063");

  // A text longer than the field (and than a row) scrolls in it, is cut at
  // 80 characters and finds nothing; the bar says so until the next key.
  keys_.Extended(kAltF);
  keys_.Type(std::string(100, 'x') + "\r");
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  EXPECT_EQ(ImageRowText(console_.lastImage, 25), " Not found");
  EXPECT_EQ(ImageRowText(console_.lastImage, 24), "L0040");  // the view stays

  // Esc in the prompt finds nothing and leaves the view alone.
  keys_.Extended(kAltF);
  keys_.Push(27);
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  EXPECT_EQ(ImageRowText(console_.lastImage, 24), "L0040");
  EXPECT_EQ(keys_.readsPastEnd, 0);
  EXPECT_EQ(screen.cells[24 * kScreenColumns].character, 'o');  // the screen is back
}

TEST_F(BackscrollViewerTest, AltWRunsTheInstalledExporterAndTheViewerCarriesOn) {
  EmulateNumberedLines(23 + 40);
  static int exports = 0;
  exports = 0;
  terminal_.viewer.SetHistoryExporter([] {
    ++exports;
    ClearWindow();  // an exporter may draw anywhere
  });
  // Ctrl-Q and "!" share the codes of Alt-W and Alt-F but are only text;
  // Alt-] shares the code of Esc and leaves nothing.
  keys_.Push(17);
  keys_.Push('!');
  keys_.Extended(27);
  keys_.Extended(17);  // Alt-W
  keys_.Push(27);
  terminal_.viewer.ShowBackscroll();
  terminal_.viewer.SetHistoryExporter(nullptr);
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(keys_.readsPastEnd, 0);
  EXPECT_EQ(ImageRowText(console_.lastImage, 24), "L0040");
  EXPECT_EQ(ImageRowText(console_.lastImage, 25).substr(0, 4), " \x1e \x1f");
}

}  // namespace
}  // namespace corvane
