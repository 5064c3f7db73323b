// Sends on a telnet connection arrive whole, each 255 doubled once, however
// slowly the far end reads; only a failed connection or the user's Esc ends
// one early, and the caller hears of it. A server that asked for the window
// size hears of every change.
#include "net/telnet_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/screen_telnet_terminal.h"
#include "net/byte_channel.h"
#include "net/connection.h"
#include "net/telnet.h"
#include "net/telnet_codec.h"
#include "support/scripted_keys.h"
#include "util/session.h"

namespace corvane {
namespace {

class TelnetTransportTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    // A small buffer, so a large send must wait for the reader many times.
    const int size = 8192;
    ASSERT_EQ(setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    // Esc reaches the connection through the terminal it serves.
    connection_.AttachTerminal(&terminal_);
    connection_.Install(std::make_unique<TelnetTransport>(pair_[0]));
  }
  void TearDown() override {
    connection_.Close();
    connection_.AttachTerminal(nullptr);
    if (pair_[1] >= 0) close(pair_[1]);
  }

  ScreenTelnetTerminal terminal_;
  Connection connection_;
  int pair_[2] = {-1, -1};
};

// Text with every byte value, 255 among them, over and over.
std::string Paste(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7) % 256);
  return text;
}

TEST_F(TelnetTransportTest, ALargeSendReachesASlowReaderWhole) {
  const std::string text = Paste(1 << 20);
  std::string expected;
  AppendTelnetData(expected, text);
  std::string received;
  std::thread reader([&] {
    char piece[4096];
    ssize_t n;
    while ((n = recv(pair_[1], piece, sizeof piece, 0)) > 0) {
      received.append(piece, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  ScriptedKeys keys;  // no key is pressed: the send waits as long as it must
  EXPECT_TRUE(connection_.SendUnlessEsc(text));
  shutdown(session.socket, SHUT_WR);
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "the bytes differ";
}

TEST_F(TelnetTransportTest, EscGivesUpASendTheBoardDoesNotRead) {
  ScriptedKeys keys;
  keys.Push(27);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(connection_.SendUnlessEsc(Paste(1 << 20)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_TRUE(connection_.Open()) << "a cancel leaves the connection up";
}

TEST_F(TelnetTransportTest, AClosedPeerFailsTheSend) {
  close(pair_[1]);
  pair_[1] = -1;
  EXPECT_FALSE(connection_.Send(Paste(1 << 20)));
  EXPECT_FALSE(connection_.Send("x"));
}

TEST_F(TelnetTransportTest, ANewWindowSizeGoesOnlyToAServerThatAskedForIt) {
  auto received = [this] {
    char piece[256];
    ssize_t n = recv(pair_[1], piece, sizeof piece, MSG_DONTWAIT);
    return n > 0 ? std::string(piece, static_cast<size_t>(n)) : std::string();
  };
  // The server's bytes, read through the connection, which answers them.
  auto FromServer = [this](const ShortString& block) {
    ASSERT_EQ(write(pair_[1], block.view().data(), block.size()),
              static_cast<ssize_t>(block.size()));
    uint8_t buffer[64];
    while (connection_.DataWaiting()) EXPECT_LT(connection_.Receive(buffer, sizeof buffer), 0);
  };
  connection_.transport().Resize(80, 25);
  EXPECT_EQ(received(), "");

  // DO NAWS is answered with the size, and later sizes follow it.
  const uint8_t doNaws[] = {IAC, DO, TELOPT_NAWS};
  ShortString block;
  for (uint8_t b : doNaws) block.push_back(b);
  FromServer(block);
  EXPECT_EQ(received(), std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 12));
  connection_.transport().Resize(80, 25);
  EXPECT_EQ(received(), std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9));
  connection_.transport().Resize(255, 24);  // a size byte of 255 is doubled
  EXPECT_EQ(received(), std::string("\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0", 10));

  // After DONT NAWS nothing more is told.
  const uint8_t dontNaws[] = {IAC, DONT, TELOPT_NAWS};
  block.clear();
  for (uint8_t b : dontNaws) block.push_back(b);
  FromServer(block);
  EXPECT_EQ(received(), std::string("\xff\xfc\x1f", 3));
  connection_.transport().Resize(80, 24);
  EXPECT_EQ(received(), "");
}

}  // namespace
}  // namespace corvane
