// The end of a transfer that did not go cleanly: the window waits for a key
// or three seconds, and the summary line lands in the terminal area with
// the board's colours left as they were.
#include "transfer/transfer_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/emulator.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

class TransferSummaryTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallConsole(&console_);
    ResetScreen();
    ResetEmulator();
  }
  void TearDown() override { InstallConsole(nullptr); }

  FakeClock clock_;
  RecordingConsole console_;
};

TEST_F(TransferSummaryTest, WindowWaitsOnlyAfterAnUncleanTransfer) {
  ScriptedKeys keys;
  StartSummary(false);
  uint64_t start = clock_.MonotonicMillis();
  HoldWindowAfterUncleanTransfer();
  EXPECT_EQ(clock_.MonotonicMillis(), start);

  AddSummaryNote("disk full");
  HoldWindowAfterUncleanTransfer();
  EXPECT_GE(clock_.MonotonicMillis() - start, 3000u);
  EXPECT_LT(clock_.MonotonicMillis() - start, 3100u);

  // A key ends the wait and is taken, so it does not reach the board.
  start = clock_.MonotonicMillis();
  keys.Push('x', false, start + 700);
  HoldWindowAfterUncleanTransfer();
  EXPECT_LT(clock_.MonotonicMillis() - start, 800u);
  EXPECT_EQ(keys.Remaining(), 0u);
}

TEST_F(TransferSummaryTest, LineGoesIntoTheTerminalAndColoursStay) {
  StartSummary(false);
  transferSummary.filesDone = 1;
  transferSummary.filesFailed = 1;
  AddSummaryNote("saved as list.1.txt");
  AddSummaryNote("disk full");
  AddSummaryNote("disk full");
  const std::string line = "Download: 1 received, 1 failed (saved as list.1.txt; disk full)";
  EXPECT_EQ(SummaryLine(transferSummary), line);

  Emulate("\x1b[1;33;44m\x1b[5;1Hboard");
  uint8_t boardAttr = screen.CurrentAttr;
  int boardRow = 0;
  for (int row = 1; row <= 25 && boardRow == 0; ++row)
    if (ScreenRowText(row).rfind("board", 0) == 0) boardRow = row;
  ASSERT_NE(boardRow, 0);
  ReportUncleanTransfer();
  // On a line of its own below the board's text, the board's next byte
  // on the line after it in the board's colours.
  EXPECT_EQ(ScreenRowText(boardRow + 1).substr(0, line.size()), line);
  EXPECT_EQ(ScreenAttrAt(1, boardRow + 1), 7);
  EXPECT_EQ(screen.CurrentAttr, boardAttr);
  Emulate("x");
  EXPECT_EQ(ScreenRowText(boardRow + 2)[0], 'x');
  EXPECT_EQ(ScreenAttrAt(1, boardRow + 2), boardAttr);

  // A clean transfer writes nothing.
  StartSummary(true);
  transferSummary.filesDone = 1;
  ReportUncleanTransfer();
  EXPECT_EQ(ScreenRowText(boardRow + 3), std::string(80, ' '));
}

}  // namespace
}  // namespace corvane
