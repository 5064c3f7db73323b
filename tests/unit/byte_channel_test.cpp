/*
 * Tests the channel calls over a Connection whose telnet transport sits on one end of a Unix
 * socket pair, while the test reads and writes the other end. They check that byte 255 is doubled
 * on output, that a break goes out as IAC plus 0xF3, and how reads report a byte, nothing waiting
 * or a close. The global session is reset around every test, and the tests read session.socket to
 * see what the channel holds.
 */
#include "net/byte_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/connection.h"
#include "net/sockets.h"
#include "net/telnet_transport.h"
#include "support/socket_peer.h"
#include "util/session.h"

namespace corvane {
namespace {

// The connection is a telnet transport over one end of a socket pair; the
// test reads and writes the other end.
class ByteChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    connection_.Install(std::make_unique<TelnetTransport>(pair_[0]));
  }
  void TearDown() override {
    connection_.Close();
    // A test that closes the peer itself sets it to -1, so only a still-open descriptor is closed
    // here.
    if (pair_[1] >= 0) close(pair_[1]);
    ResetSession();
  }

  // Everything the channel has put on the wire so far.
  std::string Sent() { return DrainPeer(pair_[1], 50); }
  void Peer(const std::string& bytes) {
    ASSERT_EQ(write(pair_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Looks at the descriptor the session records rather than at pair_[0].
  bool NonBlocking() { return (fcntl(session.socket, F_GETFL) & O_NONBLOCK) != 0; }

  int pair_[2] = {-1, -1};
  Connection connection_;
};

TEST_F(ByteChannelTest, PutByteDoublesIacAndLeavesTheSocketNonBlocking) {
  struct Case {
    uint8_t byte;
    std::string wire;
  } cases[] = {
      {255, std::string("\xff\xff", 2)},
      {0, std::string(1, '\0')},
      {'A', "A"},
      {254, "\xfe"},
  };
  for (const Case& c : cases) {
    ChannelPutByte(connection_, c.byte);
    EXPECT_EQ(Sent(), c.wire) << int(c.byte);
    EXPECT_TRUE(NonBlocking());
  }
}

TEST_F(ByteChannelTest, SendStringDoublesIacAndBreakGoesOutAsACommand) {
  // Four bytes in, five out: only the 0xFF is doubled, and CR LF pass unchanged.
  ChannelSendString(connection_, std::string_view("a\xff\r\n", 4));
  EXPECT_EQ(Sent(), std::string("a\xff\xff\r\n", 5));
  ChannelSendString(connection_, ShortString("login"));
  EXPECT_EQ(Sent(), "login");
  ChannelSendBreak(connection_);
  // A break is a telnet command, so its IAC is not doubled.
  EXPECT_EQ(Sent(), "\xff\xf3");
  ChannelFlushOutput(connection_);
  EXPECT_EQ(Sent(), "");
}

TEST_F(ByteChannelTest, ReadByteTellsByteNothingAndClose) {
  uint8_t byte = 0;
  EXPECT_FALSE(ChannelCharReady(connection_));
  // A negative result means no byte is waiting, as opposed to 0 for a close.
  EXPECT_LT(ChannelReadByte(connection_, byte), 0);
  Peer("xy");
  EXPECT_TRUE(ChannelCharReady(connection_));
  EXPECT_EQ(ChannelReadByte(connection_, byte), 1);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(ChannelReadByte(connection_, byte), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_LT(ChannelReadByte(connection_, byte), 0);
  close(pair_[1]);
  // Keeps TearDown from closing it a second time.
  pair_[1] = -1;
  EXPECT_TRUE(ChannelCharReady(connection_));  // a close is something to read, too
  EXPECT_EQ(ChannelReadByte(connection_, byte), 0);
  EXPECT_TRUE(ChannelConnected(connection_));  // the carrier check does not see a close
}

TEST_F(ByteChannelTest, PurgeInputDiscardsAllThatIsWaiting) {
  ChannelPurgeInput(connection_);  // nothing waiting: returns at once
  Peer(std::string(5000, 'z'));
  // All 5000 bytes must go, yet input that arrives later must still be readable.
  ChannelPurgeInput(connection_);
  EXPECT_FALSE(ChannelCharReady(connection_));
  Peer("n");
  uint8_t byte = 0;
  EXPECT_EQ(ChannelReadByte(connection_, byte), 1);
  EXPECT_EQ(byte, 'n');
}

TEST_F(ByteChannelTest, CloseDropsTheConnection) {
  int sock = session.socket;
  EXPECT_TRUE(ChannelConnected(connection_));
  ChannelClose(connection_);
  EXPECT_FALSE(ChannelConnected(connection_));
  EXPECT_EQ(session.socket, 0);
  // F_GETFD failing shows the channel's descriptor was really closed.
  EXPECT_EQ(fcntl(sock, F_GETFD), -1);
  char byte = 0;
  EXPECT_EQ(recv(pair_[1], &byte, 1, 0), 0) << "the peer sees the close";
}

// Socket 0 means "no connection", but 0 is also standard input: without a
// connection no operation may read, write or close descriptor 0.
TEST(ByteChannelOffline, NoOperationTouchesDescriptorZero) {
  ResetSession();
  Connection offline;
  int savedStdin = dup(0);
  ASSERT_GE(savedStdin, 0);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Descriptor 0 becomes a socket, so a stray write appears on fds[1] and a stray read takes the
  // 'k'.
  ASSERT_EQ(dup2(fds[0], 0), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);  // a byte that a stray read would take

  uint8_t byte = 7;
  EXPECT_FALSE(ChannelConnected(offline));
  EXPECT_FALSE(ChannelCharReady(offline));
  EXPECT_LT(ChannelReadByte(offline, byte), 0);
  EXPECT_EQ(byte, 7);
  ChannelPutByte(offline, 255);
  ChannelSendString(offline, "x");
  ChannelSendBreak(offline);
  ChannelFlushOutput(offline);
  ChannelPurgeInput(offline);
  ChannelClose(offline);
  EXPECT_EQ(session.socket, 0);

  char sent[8];
  // With MSG_DONTWAIT, -1 means nothing arrived.
  EXPECT_EQ(recv(fds[1], sent, sizeof sent, MSG_DONTWAIT), -1) << "something was sent on fd 0";
  char kept = 0;
  EXPECT_EQ(recv(0, &kept, 1, MSG_DONTWAIT), 1) << "fd 0 was read or closed";
  EXPECT_EQ(kept, 'k');

  dup2(savedStdin, 0);
  close(savedStdin);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace corvane
