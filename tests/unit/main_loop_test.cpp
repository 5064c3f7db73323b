#include "app/main_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "app/received_block.h"
#include "net/connection.h"
#include "net/read_ahead.h"
#include "net/telnet.h"
#include "platform/key_source.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/app_objects_fixture.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "transfer/run_transfer.h"
#include "util/session.h"

namespace corvane {
namespace {

// Keys typed into a pipe, so the loop finds them through poll() as it finds
// the terminal's.
class PipeKeys final : public KeySource {
 public:
  PipeKeys() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    InstallKeySource(this);
  }
  ~PipeKeys() override {
    InstallKeySource(nullptr);
    close(fds_[0]);
    close(fds_[1]);
  }
  void Type(char key) { EXPECT_EQ(write(fds_[1], &key, 1), 1); }

  bool KeyWaiting() override {
    ++asked;
    char byte;
    while (read(fds_[0], &byte, 1) == 1) queue_.push_back(static_cast<uint8_t>(byte));
    return !queue_.empty();
  }
  uint8_t NextKeyByte() override {
    uint8_t byte = queue_.front();
    queue_.pop_front();
    return byte;
  }
  bool ShiftHeld() override { return false; }
  int PollDescriptor() const override { return fds_[0]; }
  bool KeysPending() const override { return !queue_.empty(); }

  int asked = 0;  // KeyWaiting() calls

 private:
  int fds_[2] = {-1, -1};
  std::deque<uint8_t> queue_;
};

// A board that sends without pause: its descriptor is always readable, and
// every receive gets as much as it asks for until the stream ends.
class FloodTransport final : public Transport {
 public:
  FloodTransport(std::string stream, PipeKeys& keys, size_t keyAt)
      : stream_(std::move(stream)), keys_(keys), keyAt_(keyAt) {
    EXPECT_EQ(pipe(fds_), 0);
    EXPECT_EQ(write(fds_[1], "x", 1), 1);
  }
  ~FloodTransport() override {
    close(fds_[0]);
    close(fds_[1]);
  }

  int Receive(uint8_t* buffer, int capacity) override {
    ++receives;
    largestAsk = std::max(largestAsk, capacity);
    if (sent_ == stream_.size()) return 0;
    // The key is typed while this block is on its way: everything before it
    // has been shown.
    if (sent_ <= keyAt_ && keyAt_ < sent_ + static_cast<size_t>(capacity) && !typed_) {
      typed_ = true;
      shownWhenTyped = sent_;
      keys_.Type('k');
    }
    size_t take = std::min(stream_.size() - sent_, static_cast<size_t>(capacity));
    std::memcpy(buffer, stream_.data() + sent_, take);
    sent_ += take;
    return static_cast<int>(take);
  }
  bool Send(std::string_view data, SendCancelled) override {
    sentToBoard += data;
    shownWhenSent = Shown();
    return true;
  }
  bool DataWaiting() override { return sent_ < stream_.size(); }
  int PollDescriptor() const override { return fds_[0]; }
  void SendBreak() override {}
  void Resize(int, int) override {}
  void Close() override {}
  bool SpeaksTelnet() const override { return false; }

  // Bytes the main loop has taken: sent, less what waits in the read-ahead.
  size_t Shown() const {
    return sent_ - dynamic_cast<ReadAheadTransport&>(connection->transport()).Buffered();
  }

  // The connection this board is installed in, whose read-ahead holds what
  // the main loop has not taken yet.
  Connection* connection = nullptr;
  int receives = 0;
  int largestAsk = 0;
  size_t shownWhenTyped = 0;
  size_t shownWhenSent = 0;
  std::string sentToBoard;

 private:
  std::string stream_;
  PipeKeys& keys_;
  size_t keyAt_;
  int fds_[2] = {-1, -1};
  size_t sent_ = 0;
  bool typed_ = false;
};

// A board behind a pipe: the loop sees its data through poll() only when
// the test has written some.
class PipeBoard final : public Transport {
 public:
  PipeBoard() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~PipeBoard() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Say(const std::string& text) {
    EXPECT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  int Receive(uint8_t* buffer, int capacity) override {
    const ssize_t got = read(fds_[0], buffer, static_cast<size_t>(capacity));
    return got > 0 ? static_cast<int>(got) : -1;
  }
  bool Send(std::string_view, SendCancelled) override { return true; }
  bool DataWaiting() override { return false; }
  int PollDescriptor() const override { return fds_[0]; }
  void SendBreak() override {}
  void Resize(int, int) override {}
  void Close() override {}
  bool SpeaksTelnet() const override { return false; }

 private:
  int fds_[2] = {-1, -1};
};

class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    SetWindow(1, screen.TerminalTop, 80, 25);
    session.emulationOn = true;
    session.doorwayMode = false;
    InstallConsole(&console);
  }
  void TearDown() override {
    objects.connection.Install(nullptr);
    InstallConsole(nullptr);
  }

  FakeClock clock;  // stands still: the flood takes no time at all
  RecordingConsole console;
  PipeKeys keys;
  FreshAppObjects objects{clock, keys};
};

TEST_F(MainLoopTest, KeyTypedDuringFloodIsHandledWithinOneSlice) {
  constexpr size_t kFlood = 1 << 20;
  std::string stream;
  while (stream.size() < kFlood) stream += "\x1b[1;33mflood of board text\x1b[0m\r\n";
  stream.resize(kFlood);
  auto owned = std::make_unique<FloodTransport>(stream, keys, kFlood / 2 + 1000);
  FloodTransport& board = *owned;
  board.connection = &objects.connection;
  objects.connection.Install(std::move(owned));

  while (board.Shown() < kFlood) MainLoopPass(objects.app);

  EXPECT_EQ(board.sentToBoard, "k");
  EXPECT_GT(board.shownWhenTyped, kFlood / 4);
  EXPECT_LE(board.shownWhenSent - board.shownWhenTyped, static_cast<size_t>(kReceiveSlice));
  // One receive per read-ahead buffer, not per slice.
  EXPECT_EQ(board.largestAsk, ReadAheadTransport::kCapacity);
  EXPECT_LE(board.receives, static_cast<int>(kFlood / ReadAheadTransport::kCapacity) + 1);
  // The terminal is asked only when its descriptor says so, and the screen
  // is presented at most once an interval: the clock stood still, so only
  // the first slice and the key's own read presented.
  EXPECT_LE(keys.asked, 2);
  EXPECT_LE(console.presents, 2);

  // The board hangs up: the very next pass ends the session.
  EXPECT_TRUE(objects.connection.Open());
  MainLoopPass(objects.app);
  EXPECT_FALSE(objects.connection.Open());
}

TEST_F(MainLoopTest, IdlePassShowsTheScreenBeforeWaitingAndWakesForAKey) {
  // No connection at all: the wait is on the terminal alone.
  WriteText("ready");
  keys.Type('x');
  MainLoopPass(objects.app);
  EXPECT_FALSE(keys.KeyWaiting());  // taken by the pass
  EXPECT_EQ(console.presents, 1);
  EXPECT_EQ(console.ShownRow(screen.TerminalTop).substr(0, 5), "ready");
}

TEST_F(MainLoopTest, WhatMayBeginAStartWaitsForTheNextReceiveOrAQuietMoment) {
  FreshAppObjects quiet(clock, keys, false);  // the start is seen, no transfer runs
  auto owned = std::make_unique<PipeBoard>();
  PipeBoard& board = *owned;
  quiet.connection.Install(std::move(owned));

  // A start cut after its CAN and 'B': none of it reaches the screen.
  board.Say(
      "menu **\x18"
      "B");
  MainLoopPass(quiet.app);
  board.Say("00000000000000\r\n");
  MainLoopPass(quiet.app);
  // Pads at the very end of what the board says: shown once it is quiet.
  board.Say("rated **");
  MainLoopPass(quiet.app);
  PresentScreen();
  EXPECT_EQ(console.ShownRow(screen.TerminalTop).substr(0, 12), "menu rated  ");
  MainLoopPass(quiet.app);

  EXPECT_EQ(console.ShownRow(screen.TerminalTop).substr(0, 14), "menu rated ** ");
}

}  // namespace
}  // namespace corvane
