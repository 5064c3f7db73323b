// The transfer window: the stored picture, the fields it fills and the bar.
#include "transfer/transfer_window.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "support/fake_clock.h"
#include "transfer/transfer_status.h"

namespace corvane {
namespace {

std::string Row(int row, int from = 1, int to = 80) {
  std::string text;
  for (int column = from; column <= to; ++column)
    text.push_back(static_cast<char>(screen.cells[(row - 1) * 80 + column - 1].character));
  return text;
}
uint8_t Attr(int column, int row) {
  return screen.cells[(row - 1) * 80 + column - 1].attribute;
}

class TransferWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    screen.CurrentAttr = 7;
  }
  FakeClock clock;
  TransferStatus status;
  TransferWindow download{false};
  TransferWindow upload{true};
};

TEST_F(TransferWindowTest, PictureAndDrawnFields) {
  status.fileName = "FILE.TXT";
  status.fileMode = 1;
  status.fileSize = 288000;
  status.startOffset = 1000;
  status.estimatedSeconds = 125;
  status.checkLabel = "CRC-32";
  status.note = {Say::kReceivingData};
  download.Draw(status);
  EXPECT_EQ(Row(8, 1, 2), "\xDA\xC4");
  EXPECT_EQ(Row(9, 3, 33), "filename: FILE.TXT (recover)   ");
  EXPECT_EQ(Row(12, 3, 7), "recv:");
  EXPECT_EQ(Attr(3, 12), 1);
  EXPECT_EQ(Attr(4, 12), 9);
  // Nothing is measured yet, so nothing is guessed from a nominal speed.
  EXPECT_EQ(Row(11, 51, 55), "--:--");
  EXPECT_EQ(Row(13, 51, 55), "--:--");
  EXPECT_EQ(Row(11, 70, 74), "--   ");
  EXPECT_EQ(Row(12, 70, 75), "CRC-32");
  EXPECT_EQ(Row(12, 9, 12), "1000");
  EXPECT_EQ(Row(13, 9, 14), "287000");
  EXPECT_EQ(Row(17, 3, 24), "status: Receiving data");
  // The same message again is nothing new: the figures keep their pace.
  clock.Advance(1000);
  download.Update(status);
  status.bytesThisRun = 5000;
  download.Update(status);
  EXPECT_EQ(Row(12, 9, 12), "1000");
  EXPECT_EQ(Row(15, 18, 19), "[\xB0");
  EXPECT_EQ(Attr(3, 15), 5);
  EXPECT_EQ(Attr(4, 15), 13);
}

TEST_F(TransferWindowTest, UpdateShowsRateBarAndNewMessages) {
  status.fileSize = 5760;
  status.MarkStart();
  upload.Draw(status);
  EXPECT_EQ(Row(12, 3, 7), "sent:");
  clock.Advance(2000);
  status.bytesThisRun = 5760;
  status.linkBytes += 6400;  // the data with its framing and escapes
  status.note = {Say::kTransferComplete};
  upload.Update(status);
  EXPECT_EQ(Row(11, 32, 39), "2880    ");
  EXPECT_EQ(Row(11, 70, 79), "32000     ");  // 3200 bytes a second on the link
  EXPECT_EQ(Row(13, 70, 74), "90   ");       // 5760 of its 6400 bytes were the file
  EXPECT_EQ(Row(15, 13, 15), "100");
  EXPECT_EQ(Row(15, 19, 76), std::string(58, '\xB1'));
  EXPECT_EQ(Row(15, 77, 77), "\xB0");
  EXPECT_EQ(Attr(77, 15), 17);
  EXPECT_EQ(Attr(19, 15), 25);
  EXPECT_EQ(Row(12, 51, 56), "00:02 ");
  EXPECT_EQ(Row(11, 51, 56), "00:02 ");  // estimated: what it took
  EXPECT_EQ(Row(13, 51, 56), "00:00 ");  // remaining
  EXPECT_EQ(Row(17, 11, 27), "Transfer complete");
}

TEST_F(TransferWindowTest, FiguresComeFromTheBytesMovedAndNeverOverflowTheirFields) {
  // 200 MB at about 19 MB a second on loopback, half way after 5.5 s: the
  // figures that once read "18891264estimated: 1157:24" and "%eff: 9999".
  status.fileSize = 200 * 1000 * 1000;
  status.MarkStart();
  download.Draw(status);
  clock.Advance(5500);
  status.bytesThisRun = 104 * 1000 * 1000;
  status.linkBytes += 108 * 1000 * 1000;
  download.ShowFinalState(status);  // drawn whatever the redraw interval
  TransferFigures figures = download.Measure(TickCount());
  EXPECT_NEAR(static_cast<double>(figures.bytesPerSecond), 104e6 / 5.5, 104e6 / 5.5 * 0.05);
  EXPECT_EQ(figures.efficiency, 96);
  EXPECT_EQ(Row(11, 22, 40), "cps rate: 18.9M   e");
  EXPECT_EQ(Row(11, 40, 50), "estimated: ");
  EXPECT_EQ(Row(11, 51, 56), "00:10 ");
  EXPECT_EQ(Row(13, 51, 56), "00:05 ");
  EXPECT_EQ(Row(11, 70, 74), "196M ");
  EXPECT_EQ(Row(13, 70, 73), "96  ");
}

TEST_F(TransferWindowTest, NoFiguresBeforeTheFirstFile) {
  // The window is up and the sender has not started: nothing is timed yet,
  // so no figure shows (the value fields stay blank), however long the wait
  // and whatever the status's start, while the status line still speaks.
  download.DrawFrame();
  const std::string blank(12, ' ');
  for (uint32_t startTick : {0u, TickCount()}) {
    status.startTick = startTick;
    for (int wait : {1000, 60000, 1500000}) {
      clock.Advance(wait);
      status.note = {Say::kResendingFrom, wait};
      download.Update(status);
      EXPECT_EQ(Row(12, 51, 62), blank) << wait;  // elapsed
      EXPECT_EQ(Row(11, 51, 62), blank) << wait;  // estimated
      EXPECT_EQ(Row(13, 51, 62), blank) << wait;  // remaining
      EXPECT_EQ(Row(11, 32, 39), std::string(8, ' ')) << wait;
      EXPECT_EQ(Row(12, 9, 20), blank) << wait;
      EXPECT_EQ(Row(15, 13, 15), "   ") << wait;
      const std::string words = StatusWords(status.note);
      EXPECT_EQ(Row(17, 11, 11 + static_cast<int>(words.size()) - 1), words);
    }
  }
  status.note = {};
  download.ShowFinalState(status);
  EXPECT_EQ(Row(12, 51, 62), blank);

  // The first file starts its own clock from 00:00.
  status.fileName = "FIRST.BIN";
  status.fileSize = 1000;
  status.MarkStart();
  download.Draw(status);
  EXPECT_EQ(Row(12, 51, 55), "00:00");
  clock.Advance(3000);
  download.Update(status);
  EXPECT_EQ(Row(12, 51, 56), "00:03 ");
  // A new window waits again without figures.
  download.DrawFrame();
  clock.Advance(3000);
  download.Update(status);
  EXPECT_EQ(Row(12, 51, 62), blank);
}

TEST(TransferStatusWords, EachKindWithItsValues) {
  const struct {
    TransferNote note;
    const char* words;
  } cases[] = {
      {{}, ""},
      {{Say::kWaitingForFile}, "Waiting for File"},
      {{Say::kWaitingForNextFile}, "Waiting for file"},
      {{Say::kResendingFrom, 4096}, "Resending from : 4096"},
      {{Say::kBadCrcAt, 1024}, "1024 : Bad CRC"},
      {{Say::kTimeoutAt, 0}, "0 : Timeout"},
      {{Say::kSavingAs, 0, "list.1.txt"}, "Saving as list.1.txt"},
      {{Say::kCannotCreateFile, 0, "a.txt", "Permission denied"},
       "Unable to create a.txt: Permission denied"},
      {{Say::kCannotCreateFolder, 0, "/dl/", "No space left on device"},
       "Cannot create /dl/: No space left on device"},
      {{Say::kDiskError, 0, "Disk full"}, "Disk full"},
      {{Say::kNoConnection}, "Serial port # is 0!?"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusWords(c.note), c.words);
}

TEST(TransferFigureText, CountsAndDurations) {
  struct {
    int64_t n;
    const char* text;
  } counts[] = {{0, "0"},
                {999999, "999999"},
                {1000000, "1.0M"},
                {18891264, "18.9M"},
                {99949999, "99.9M"},
                {188912640, "189M"},
                {2147483647, "2147M"}};
  for (const auto& c : counts) EXPECT_EQ(CompactCount(c.n), c.text) << c.n;
  struct {
    int32_t seconds;
    const char* text;
  } times[] = {{-1, "--:--"},   {0, "00:00"},      {125, "02:05"},
               {3599, "59:59"}, {3600, "1:00:00"}, {4165444, "1157:04:04"}};
  for (const auto& t : times) EXPECT_EQ(DurationText(t.seconds), t.text) << t.seconds;
}

TEST(ZeroPadded, PadsWithZerosAndNeverCuts) {
  EXPECT_EQ(ZeroPadded(2, 5), "05");
  EXPECT_EQ(ZeroPadded(2, 125), "125");
  EXPECT_EQ(ZeroPadded(2, 0), "00");
}

}  // namespace
}  // namespace corvane
