// The end of a transfer: after an unclean one the window waits for a key or
// three seconds; after every one the summary line lands in the terminal
// area with the board's colours left as they were.
#include "transfer/transfer_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

class TransferSummaryTest : public testing::Test {
 protected:
  Terminal terminal_;

  void SetUp() override {
    InstallConsole(&console_);
    ResetScreen();
    terminal_.emulator.ResetEmulator();
  }
  void TearDown() override { InstallConsole(nullptr); }

  FakeClock clock_;
  RecordingConsole console_;
  TransferSummary transferSummary;
};

TEST_F(TransferSummaryTest, WindowWaitsOnlyAfterAnUncleanTransfer) {
  ScriptedKeys keys;
  transferSummary.Start(false);
  uint64_t start = clock_.MonotonicMillis();
  HoldWindowAfterUncleanTransfer(transferSummary);
  EXPECT_EQ(clock_.MonotonicMillis(), start);

  transferSummary.AddNote("disk full");
  HoldWindowAfterUncleanTransfer(transferSummary);
  EXPECT_GE(clock_.MonotonicMillis() - start, 3000u);
  EXPECT_LT(clock_.MonotonicMillis() - start, 3100u);

  // A key ends the wait and is taken, so it does not reach the board.
  start = clock_.MonotonicMillis();
  keys.Push('x', false, start + 700);
  HoldWindowAfterUncleanTransfer(transferSummary);
  EXPECT_LT(clock_.MonotonicMillis() - start, 800u);
  EXPECT_EQ(keys.Remaining(), 0u);
  // A key without a character is taken whole: its scan code would reach
  // the board as a letter (Up as "H").
  keys.Extended(72);
  HoldWindowAfterUncleanTransfer(transferSummary);
  EXPECT_EQ(keys.Remaining(), 0u);
}

TEST_F(TransferSummaryTest, LineGoesIntoTheTerminalAndColoursStay) {
  transferSummary.Start(false);
  transferSummary.filesDone = 1;
  transferSummary.filesFailed = 1;
  transferSummary.AddNote("saved as list.1.txt");
  transferSummary.AddNote("disk full");
  transferSummary.AddNote("disk full");
  const std::string line = "Download: 1 received, 1 failed (saved as list.1.txt; disk full)";
  EXPECT_EQ(SummaryLine(transferSummary), line);

  terminal_.emulator.Emulate("\x1b[1;33;44m\x1b[5;1Hboard");
  uint8_t boardAttr = screen.CurrentAttr;
  int boardRow = 0;
  for (int row = 1; row <= 25 && boardRow == 0; ++row)
    if (ScreenRowText(row).rfind("board", 0) == 0) boardRow = row;
  ASSERT_NE(boardRow, 0);
  ReportTransfer(terminal_.emulator, transferSummary);
  // On a line of its own below the board's text, the board's next byte
  // on the line after it in the board's colours.
  EXPECT_EQ(ScreenRowText(boardRow + 1).substr(0, line.size()), line);
  EXPECT_EQ(ScreenAttrAt(1, boardRow + 1), 7);
  EXPECT_EQ(screen.CurrentAttr, boardAttr);
  terminal_.emulator.Emulate("x");
  EXPECT_EQ(ScreenRowText(boardRow + 2)[0], 'x');
  EXPECT_EQ(ScreenAttrAt(1, boardRow + 2), boardAttr);

  // A clean transfer has its line too, with what moved, how long and how
  // fast.
  transferSummary.Start(true);
  transferSummary.filesDone = 2;
  transferSummary.bytes = 3141592;
  clock_.Advance(2000);
  transferSummary.Finish();
  const std::string clean = "Upload: 2 sent, 3.1 MB in 2.0 s, 1.6 MB/s";
  EXPECT_EQ(SummaryLine(transferSummary), clean);
  ReportTransfer(terminal_.emulator, transferSummary);
  EXPECT_EQ(ScreenRowText(boardRow + 3).substr(0, clean.size() + 1), clean + " ");

  // A name in a note is drawn in the code page's glyphs, not as its UTF-8
  // bytes.
  transferSummary.Start(false);
  transferSummary.filesDone = 1;
  transferSummary.AddNote("saved as caf\xC3\xA9.1.txt");
  transferSummary.Finish();
  ReportTransfer(terminal_.emulator, transferSummary);
  EXPECT_EQ(ScreenRowText(boardRow + 5).substr(0, 42),
            "Download: 1 received (saved as caf\x82.1.txt)");
}

TEST(TransferSummaryLine, AmountsAndTimes) {
  TransferSummary summary;
  summary.filesDone = 1;
  struct {
    int64_t bytes;
    uint64_t millis;
    const char* tail;
  } cases[] = {
      {812, 400, ", 812 bytes in 0.4 s, 2030 bytes/s"},
      {45300, 0, ", 45.3 KB in 0.0 s"},
      {104857600, 125000, ", 104.9 MB in 2:05, 838.9 KB/s"},
      {2000000000, 3723000, ", 2000.0 MB in 1:02:03, 537.2 KB/s"},
  };
  for (const auto& c : cases) {
    summary.bytes = c.bytes;
    summary.endMillis = summary.startMillis + c.millis;
    EXPECT_EQ(SummaryLine(summary), std::string("Download: 1 received") + c.tail) << c.bytes;
  }
  summary.bytes = 0;
  EXPECT_EQ(SummaryLine(summary), "Download: 1 received");
}

}  // namespace
}  // namespace corvane
