/*
 * Tests WaitForKeyOrSocket, which returns when the socket is readable, when a key is waiting, or
 * when the timeout in milliseconds runs out. It uses a real socket pair and the steady clock, so
 * the time bounds are loose. The lower bound allows a few milliseconds of early return, and the
 * upper bound only catches a wait that missed its trigger.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/console.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

class WaitForKeyOrSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ResetScreen();
    InstallConsole(&console);
  }
  void TearDown() override {
    InstallConsole(nullptr);
    close(sockets[0]);
    close(sockets[1]);
  }

  // Real milliseconds spent in one wait.
  static int64_t TimedWait(int socket, int timeoutMillis) {
    auto start = std::chrono::steady_clock::now();
    WaitForKeyOrSocket(socket, timeoutMillis);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }

  int sockets[2] = {-1, -1};
  RecordingConsole console;
};

TEST_F(WaitForKeyOrSocketTest, WaitsTheTimeWhenNothingArrives) {
  int64_t waited = TimedWait(sockets[0], 60);
  EXPECT_GE(waited, 55);
  EXPECT_LT(waited, 1000);
}

TEST_F(WaitForKeyOrSocketTest, ReturnsAtOnceForReadableSocketOrWaitingKey) {
  ASSERT_EQ(write(sockets[1], "x", 1), 1);
  EXPECT_LT(TimedWait(sockets[0], 5000), 1000);

  // A second pair with nothing written keeps the socket quiet, so only the scripted key can end
  // the wait early.
  int unused[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, unused), 0);
  ScriptedKeys keys;
  keys.Type("k");
  EXPECT_LT(TimedWait(unused[0], 5000), 1000);
  close(unused[0]);
  close(unused[1]);
}

TEST_F(WaitForKeyOrSocketTest, PresentsTheScreenFirst) {
  WriteText("hello");
  // Even a zero timeout presents the screen once, with the cursor after the five written
  // characters at column 6.
  WaitForKeyOrSocket(sockets[0], 0);
  EXPECT_EQ(console.presents, 1);
  EXPECT_EQ(console.lastImage[0].character, 'h');
  EXPECT_EQ(console.lastColumn, 6);
}

}  // namespace
}  // namespace corvane
