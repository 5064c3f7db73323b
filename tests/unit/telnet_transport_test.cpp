// Sends on a telnet connection arrive whole, each 255 doubled once, however
// slowly the far end reads; only a failed connection or the user's Esc ends
// one early, and the caller hears of it.
#include "net/telnet_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/byte_channel.h"
#include "net/connection.h"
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
    InstallConnection(std::make_unique<TelnetTransport>(pair_[0]));
  }
  void TearDown() override {
    CloseConnection();
    if (pair_[1] >= 0) close(pair_[1]);
  }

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
  EXPECT_TRUE(ConnectionSend(text, EscWhileSending));
  shutdown(session.socket, SHUT_WR);
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "the bytes differ";
}

TEST_F(TelnetTransportTest, EscGivesUpASendTheBoardDoesNotRead) {
  ScriptedKeys keys;
  keys.Push(27);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ConnectionSend(Paste(1 << 20), EscWhileSending));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_TRUE(ConnectionOpen()) << "a cancel leaves the connection up";
}

TEST_F(TelnetTransportTest, AClosedPeerFailsTheSend) {
  close(pair_[1]);
  pair_[1] = -1;
  EXPECT_FALSE(ConnectionSend(Paste(1 << 20)));
  EXPECT_FALSE(ConnectionSend("x"));
}

}  // namespace
}  // namespace corvane
