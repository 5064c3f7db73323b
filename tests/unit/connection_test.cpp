// The connection's transport decides whether telnet applies: on a transport
// that is not telnet, bytes go out exactly as given and nothing is echoed.
#include "net/connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/byte_channel.h"
#include "net/telnet.h"
#include "net/telnet_transport.h"
#include "screen/screen.h"
#include "support/socket_peer.h"
#include "util/session.h"

namespace corvane {
namespace {

int closes = 0;

// A transport that is not telnet, over one end of a socket pair.
class PlainTransport final : public Transport {
 public:
  explicit PlainTransport(int fd) : fd_(fd) {}
  int Receive(uint8_t* buffer, int capacity) override {
    return static_cast<int>(recv(fd_, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT));
  }
  bool Send(std::string_view data, SendCancelled) override {
    sent += data;
    return true;
  }
  bool DataWaiting() override { return false; }
  int PollDescriptor() const override { return fd_; }
  void SendBreak() override { ++breaks; }
  void Resize(int, int) override {}
  void Close() override {
    ++closes;
    close(fd_);
  }
  bool SpeaksTelnet() const override { return false; }

  std::string sent;
  int breaks = 0;

 private:
  int fd_;
};

TEST(ConnectionTest, ANonTelnetTransportGetsBytesAsTheyAre) {
  Connection connection;
  ResetSession();
  ResetScreen();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto owned = std::make_unique<PlainTransport>(fds[0]);
  PlainTransport* plain = owned.get();
  connection.Install(std::move(owned));
  EXPECT_EQ(session.socket, fds[0]);
  EXPECT_FALSE(connection.SpeaksTelnet());

  ASSERT_TRUE(connection.LocalEchoOn());
  ScreenImage before = screen.cells;
  connection.SendKey('a');
  connection.SendKey(13);
  connection.SendKey(255);
  ChannelPutByte(connection, 255);
  ChannelSendString(connection, "x\xff");
  EXPECT_EQ(plain->sent, std::string("a\r\xff\xffx\xff"));
  EXPECT_EQ(screen.cells, before) << "nothing echoed locally";
  ChannelSendBreak(connection);
  EXPECT_EQ(plain->breaks, 1);

  ASSERT_EQ(write(fds[1], "hi", 2), 2);
  uint8_t buffer[8];
  EXPECT_EQ(connection.Receive(buffer, sizeof buffer), 2);

  closes = 0;
  ChannelClose(connection);  // the transport is closed and dropped with its connection
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(session.socket, 0);
  EXPECT_EQ(connection.Receive(buffer, sizeof buffer), -1);
  close(fds[1]);
}

// Only an installed transport is a connection: a bare descriptor number in
// session.socket is never written to.
TEST(ConnectionTest, ADescriptorWithoutATransportIsNoConnection) {
  Connection connection;
  ResetSession();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  session.socket = fds[0];
  EXPECT_FALSE(connection.Open());
  EXPECT_FALSE(connection.Send("x"));
  ChannelPutByte(connection, 255);
  ChannelSendBreak(connection);
  EXPECT_EQ(DrainPeer(fds[1], 20), "");
  session.socket = 0;

  connection.Install(std::make_unique<TelnetTransport>(fds[0]));
  EXPECT_TRUE(connection.SpeaksTelnet());
  EXPECT_EQ(session.socket, fds[0]);
  ChannelPutByte(connection, 255);
  ChannelSendBreak(connection);
  EXPECT_EQ(DrainPeer(fds[1], 20), "\xff\xff\xff\xf3");
  connection.Close();
  EXPECT_EQ(session.socket, 0);
  char byte;
  EXPECT_EQ(recv(fds[1], &byte, 1, 0), 0);
  close(fds[1]);
}

// Each connection keeps its own transport, echo state and attempts: what
// one board negotiates, and closing or cancelling on one, leaves the other
// as it was.
TEST(ConnectionTest, TwoConnectionsShareNothing) {
  ResetSession();
  ResetScreen();
  Connection first, second;
  int a[2], b[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
  first.Install(std::make_unique<TelnetTransport>(a[0]));
  second.Install(std::make_unique<TelnetTransport>(b[0]));

  // Only the first board offers to echo.
  ASSERT_EQ(write(a[1], "\xff\xfb\x01", 3), 3);
  uint8_t buffer[16];
  while (first.HoldsUnread() || first.DataWaiting()) first.Receive(buffer, sizeof buffer);
  EXPECT_FALSE(first.LocalEchoOn());
  EXPECT_TRUE(second.LocalEchoOn());
  EXPECT_EQ(DrainPeer(a[1], 20), "\xff\xfd\x01");

  first.SendKey('a');
  second.SendKey('b');
  EXPECT_EQ(DrainPeer(a[1], 20), "a");
  EXPECT_EQ(DrainPeer(b[1], 20), "b");

  const auto secondAttempt = second.attempts().Current();
  first.attempts().CancelCurrent();
  EXPECT_EQ(second.attempts().Current(), secondAttempt);

  first.Close();
  EXPECT_FALSE(first.Open());
  EXPECT_TRUE(second.Open());
  EXPECT_TRUE(second.Send("still here"));
  EXPECT_EQ(DrainPeer(b[1], 20), "still here");
  second.Close();
  close(a[1]);
  close(b[1]);
}

}  // namespace
}  // namespace corvane
