// A board's receiver that the user declined: its starts already on their
// way are dropped, one it repeats later is cancelled again, and the board's
// own text (a new receiver run announces itself with some) ends the
// refusal. Its answer to the cancel never reaches the screen.
#include "transfer/auto_download.h"

#include <gtest/gtest.h>

#include <string>

#include "transfer/start_detector.h"

namespace corvane {
namespace {

using Start = DeclinedReceiver::Start;

// lrzsz's rz start as it arrives through a telnet server.
const std::string kRzStart = std::string("**\x18") + "B0100000023be50\r\x8a\x11";

TEST(DeclinedReceiver, TellsTheDeclinedReceiversStartsFromANewOnes) {
  struct Case {
    const char* what;
    bool declinedOne;
    std::string textAfterCancel;  // board text seen after the cancel
    uint64_t startAfterMillis;    // when the next start comes
    int32_t connection;
    Start expected;
  } cases[] = {
      {"nothing declined yet", false, "", 0, 5, Start::kNew},
      {"already on its way", true, "", 100, 5, Start::kInFlight},
      {"repeated by a receiver that ignored the cancel", true, "", 5000, 5, Start::kRepeated},
      {"header bytes of its starts are no board text", true, kRzStart + kRzStart, 5000, 5,
       Start::kRepeated},
      {"the board's line after the receiver ended", true, "\r\nBoard: received 1\r\n", 100, 5,
       Start::kNew},
      {"a new run's own line", true, "rz waiting to receive.", 100, 5, Start::kNew},
      {"the echo of the cancel once the receiver has gone", true, "^X^H", 100, 5, Start::kNew},
      {"another connection", true, "", 100, 6, Start::kNew},
      {"a minute without a start", true, "", 60000, 5, Start::kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeclinedReceiver declined;
    const uint64_t cancelled = 1'000'000;
    if (c.declinedOne) declined.Declined(5, cancelled);
    declined.BoardText(c.textAfterCancel);
    EXPECT_EQ(declined.Classify(c.connection, cancelled + c.startAfterMillis), c.expected);
  }
}

TEST(DeclinedReceiver, ARepeatedStartKeepsTheRefusalAndItsAnswerIsDroppedMeanwhile) {
  DeclinedReceiver declined;
  EXPECT_FALSE(declined.Answering(1000));
  declined.Declined(5, 1000);
  EXPECT_TRUE(declined.Answering(1500));
  EXPECT_FALSE(declined.Answering(3000));
  // The receiver repeats its start every few seconds for two minutes: each
  // is cancelled again (the caller declines anew), none opens the prompt.
  uint64_t now = 1000;
  for (int i = 0; i < 20; ++i) {
    now += 6000;
    ASSERT_EQ(declined.Classify(5, now), Start::kRepeated) << i;
    declined.Declined(5, now);
  }
  // Once the board talks, the next start is a new receiver's.
  declined.BoardText("\r\n$ ");
  EXPECT_EQ(declined.Classify(5, now + 6000), Start::kNew);
  EXPECT_FALSE(declined.Answering(now + 100));
}

TEST(WithoutCancelAnswer, TakesOutCanRunsAndBackspacesButNotAStart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string(10, '\x18') + std::string(10, '\b') + "\r\nBoard: received 1\r\n",
       "\r\nBoard: received 1\r\n"},
      {std::string(10, '\x18') + "rz waiting to receive." + kRzStart,
       "rz waiting to receive." + kRzStart},
      {kRzStart, kRzStart},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutCancelAnswer(c.in), c.out);
  }
}

}  // namespace
}  // namespace corvane
