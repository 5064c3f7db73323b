// The transfer window: the stored picture, the fields it fills and the bar.
#include "transfer/transfer_window.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "support/fake_clock.h"
#include "transfer/zmodem_link.h"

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
    InitialiseTransfers();
    screen.CurrentAttr = 7;
  }
  FakeClock clock;
};

TEST_F(TransferWindowTest, PictureAndDrawnFields) {
  transferStatus.sending = false;
  transferStatus.fileName = "FILE.TXT";
  transferStatus.fileMode = 1;
  transferStatus.fileSize = 288000;
  transferStatus.startOffset = 1000;
  transferStatus.shownSpeed = 28800;
  transferStatus.estimatedSeconds = 125;
  transferStatus.checkLabel = "CRC-32";
  transferStatus.statusMessage = "Receiving data";
  DrawTransferWindow();
  EXPECT_EQ(Row(8, 1, 2), "\xDA\xC4");
  EXPECT_EQ(Row(9, 3, 33), "filename: FILE.TXT (recover)   ");
  EXPECT_EQ(Row(12, 3, 7), "recv:");
  EXPECT_EQ(Attr(3, 12), 1);
  EXPECT_EQ(Attr(4, 12), 9);
  EXPECT_EQ(Row(11, 51, 55), "02:05");
  EXPECT_EQ(Row(11, 70, 74), "28800");
  EXPECT_EQ(Row(12, 70, 75), "CRC-32");
  EXPECT_EQ(Row(12, 9, 12), "1000");
  EXPECT_EQ(Row(13, 9, 14), "287000");
  EXPECT_EQ(Row(17, 3, 24), "status: Receiving data");
  EXPECT_TRUE(transferStatus.statusMessage.empty());
  EXPECT_EQ(Row(15, 18, 19), "[\xB0");
  EXPECT_EQ(Attr(3, 15), 5);
  EXPECT_EQ(Attr(4, 15), 13);
}

TEST_F(TransferWindowTest, UpdateShowsRateBarAndNewMessages) {
  transferStatus.sending = true;
  transferStatus.fileSize = 5760;
  transferStatus.shownSpeed = 28800;
  transferStatus.startTick = TickCount();
  DrawTransferWindow();
  EXPECT_EQ(Row(12, 3, 7), "sent:");
  clock.Advance(2000);
  transferStatus.bytesThisRun = 5760;
  transferStatus.statusMessage = "Transfer complete";
  UpdateTransferWindow();
  EXPECT_EQ(Row(11, 32, 39), "2880    ");
  EXPECT_EQ(Row(13, 70, 74), "100  ");
  EXPECT_EQ(Row(15, 13, 15), "100");
  EXPECT_EQ(Row(15, 19, 76), std::string(58, '\xB1'));
  EXPECT_EQ(Row(15, 77, 77), "\xB0");
  EXPECT_EQ(Attr(77, 15), 17);
  EXPECT_EQ(Attr(19, 15), 25);
  EXPECT_EQ(Row(12, 51, 56), "00:02 ");
  EXPECT_EQ(Row(17, 11, 27), "Transfer complete");
}

TEST(ZeroPadded, PadsWithZerosAndNeverCuts) {
  EXPECT_EQ(ZeroPadded(2, 5), "05");
  EXPECT_EQ(ZeroPadded(2, 125), "125");
  EXPECT_EQ(ZeroPadded(2, 0), "00");
}

}  // namespace
}  // namespace corvane
