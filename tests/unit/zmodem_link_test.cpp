// The ZMODEM link: telnet handling of received bytes, escapes, the three
// header forms, subpackets both ways, and the bytes the senders put on the
// wire.
#include "transfer/zmodem_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/telnet.h"
#include "net/telnet_transport.h"
#include "screen/keyboard.h"
#include "support/fake_clock.h"
#include "support/key_observer.h"
#include "support/memory_port.h"
#include "support/scripted_keys.h"
#include "support/socket_peer.h"
#include "transfer/connection_port.h"
#include "transfer/download_folder.h"
#include "transfer/receiver.h"
#include "transfer/transfer_window.h"
#include "util/session.h"

namespace corvane {
namespace {

class ZmodemLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.SetLineSpeed(28800);
    link.SetReadTimeout(2000);
  }
  void Feed(const std::string& bytes) { port.Feed(bytes); }
  std::string Sent() { return port.TakeSent(); }
  // What the link sends, fed back to it.
  void Echo() { Feed(Sent()); }

  FakeClock clock;
  ScriptPort port;
  KeyObserver observer;
  TransferStatus status;
  Link link{port, observer, status};
};

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

// The connection under a link: the telnet layer takes its commands out of
// the data, undoes the doubled 255, and nothing else.
class ConnectionPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    connection_.Install(std::make_unique<TelnetTransport>(pair[0]));
    peer = pair[1];
  }
  void TearDown() override {
    connection_.Close();
    if (peer >= 0) close(peer);
  }
  // Every byte the link reads from raw sent by the server, up to the close.
  std::vector<int> ReadAll(const std::string& raw) {
    EXPECT_EQ(write(peer, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    shutdown(peer, SHUT_WR);
    ConnectionPort port(connection_, session.socket);
    TransferObserver observer;
    TransferStatus status;
    Link link(port, observer, status);
    std::vector<int> got;
    for (int c; (c = link.ReadByte(2000)) >= 0;) got.push_back(c);
    EXPECT_EQ(got.empty() ? Link::kNoCarrier : link.ReadByte(10), Link::kNoCarrier);
    return got;
  }

  int peer = -1;
  Connection connection_;
};

TEST_F(ConnectionPortTest, TelnetCommandsAreTakenOutOfTheData) {
  struct Case {
    std::string input;
    std::vector<int> expected;
  } cases[] = {
      {Bytes({255, 255, 'a'}), {255, 'a'}},
      // Other commands are taken out too, never left as data.
      {Bytes({255, 241, 'a', 255, 250, 24, 0, 255, 240, 'b'}), {'a', 'b'}},
      // An option command from the server is taken out whole.
      {Bytes({255, 251, 0, 'z'}), {'z'}},
      // Data around them is kept in order.
      {Bytes({'p', 'q', 255, 255, 'r', 255, 251, 0, 's', 't'}), {'p', 'q', 255, 'r', 's', 't'}},
      {std::string(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    TearDown();
    SetUp();
    EXPECT_EQ(ReadAll(c.input), c.expected);
  }
}

// The terminal reads the board's text a slice at a time while the rest waits
// read ahead; a transfer that starts then reads on from where the terminal
// stopped, under the transfer's rule. A command cut by the slice is
// completed, never left as data, and a NUL read ahead (before the transfer
// began) still reaches the transfer.
TEST_F(ConnectionPortTest, ATransferReadsOnWhereTheTerminalStopped) {
  struct Case {
    const char* name;
    std::string board;
    int terminalReads;      // bytes the terminal's slice takes off the line
    std::string text;       // what the terminal gets
    std::vector<int> read;  // what the transfer then reads
  } cases[] = {
      {"a command cut by the slice", Bytes({'a', 255, 251, 1, 'b'}), 2, "a", {'b'}},
      {"a NUL read ahead", Bytes({'a', 0, 'b', 0, 'c'}), 2, "a", {'b', 0, 'c'}},
      {"a doubled 255 cut by the slice", Bytes({'a', 255, 255, 'b'}), 2, "a", {255, 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(write(peer, c.board.data(), c.board.size()), static_cast<ssize_t>(c.board.size()));
    uint8_t slice[16];
    const int n = connection_.Receive(slice, c.terminalReads);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(slice), static_cast<size_t>(n)), c.text);
    std::vector<int> got;
    {
      ConnectionPort port(connection_, session.socket);
      TransferObserver observer;
      TransferStatus status;
      Link link(port, observer, status);
      shutdown(peer, SHUT_WR);
      for (int b; (b = link.ReadByte(2000)) >= 0;) got.push_back(b);
    }
    EXPECT_EQ(got, c.read);
  }
}

// Binary mode counts only once the board agrees, in each direction: until
// its WILL BINARY the NUL it stuffs after CR is taken out, in this transfer
// and the next, and from that point in the stream on it stays as data. A
// request still unanswered is not repeated; a refused one is asked again at
// the next transfer.
TEST_F(ConnectionPortTest, CrNulIsTakenOutUntilTheBoardAgreesToBinary) {
  const std::string askBoth = Bytes({255, 253, 0, 255, 251, 0});
  struct Transfer {
    std::string board;      // what the board sends during it
    std::string sent;       // what this side sends: requests, then answers
    std::vector<int> read;  // what the link reads
  };
  struct Case {
    const char* board;
    Transfer first, second;
    bool agreed;  // the board sends binary in the end
  } cases[] = {
      {"never answers",
       {Bytes({13, 0, 'a'}), askBoth, {13, 'a'}},
       {Bytes({13, 0, 'b'}), "", {13, 'b'}},
       false},
      {"agrees in the middle of the first transfer's data",
       {Bytes({13, 0, 'a', 255, 251, 0, 255, 253, 0, 13, 0, 'b'}),
        askBoth + Bytes({255, 251, 0}),
        {13, 'a', 13, 0, 'b'}},
       {Bytes({13, 0, 'c'}), "", {13, 0, 'c'}},
       true},
      {"refuses",
       {Bytes({13, 0, 'a', 255, 252, 0, 255, 254, 0, 13, 0, 'b'}),
        askBoth + Bytes({255, 252, 0}),
        {13, 'a', 13, 'b'}},
       {Bytes({13, 0, 'c'}), askBoth, {13, 'c'}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    TearDown();
    SetUp();
    for (const Transfer* transfer : {&c.first, &c.second}) {
      SCOPED_TRACE(transfer == &c.first ? "first transfer" : "second transfer");
      connection_.transport().BeginTransfer();
      // The dot ends what the link reads of this transfer.
      const std::string raw = transfer->board + ".";
      ASSERT_EQ(write(peer, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
      ConnectionPort port(connection_, session.socket);
      TransferObserver observer;
      TransferStatus status;
      Link link(port, observer, status);
      std::vector<int> got;
      for (int b; (b = link.ReadByte(2000)) >= 0 && b != '.';) got.push_back(b);
      EXPECT_EQ(got, transfer->read);
      EXPECT_EQ(DrainPeer(peer, 20), transfer->sent);
    }
    const TelnetState& state =
        dynamic_cast<TelnetTransport&>(connection_.transport()).Session().State();
    EXPECT_EQ((state.remoteOptions & kOptionBinary) != 0, c.agreed);
    EXPECT_EQ((state.localOptions & kOptionBinary) != 0, c.agreed);
  }
}

// The escapes inside a subpacket: ZDLE forms, flow control dropped, a
// cancel, and an escape that means nothing.
TEST_F(ZmodemLinkTest, EscapesInASubpacketDecode) {
  struct Case {
    std::string input;
    Packet end;
    std::string data;
  } cases[] = {
      {Bytes({24, 17, 'X'}), Packet::kTimeout, Bytes({24})},
      {Bytes({24, 'l', 24, 'm', 'z'}), Packet::kTimeout, Bytes({127, 255, 'z'})},
      {Bytes({17, 19, 145, 147, 'q'}), Packet::kTimeout, "q"},
      {Bytes({'a', 24, 24, 24, 24, 24}), Packet::kCancelled, "a"},
      {Bytes({'a', 24, '!', 'b'}), Packet::kGarbled, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    port.Feed(c.input, ScriptPort::After::kSilence);
    uint8_t buffer[16];
    size_t length = 0;
    EXPECT_EQ(link.ReadSubpacket(buffer, sizeof buffer, length), c.end);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), c.data);
  }
  Feed("");
  EXPECT_EQ(link.ReadByte(10), Link::kNoCarrier);
}

TEST_F(ZmodemLinkTest, UnreadInputIsHandedOnOnce) {
  Feed("abc\xff");
  EXPECT_EQ(link.ReadByte(1), 'a');
  EXPECT_EQ(link.TakeUnread(), "bc\xff");
  EXPECT_EQ(link.TakeUnread(), "");
}

TEST_F(ZmodemLinkTest, HexHeadersGoOutInTheirStandardSpelling) {
  link.SendHexHeader(Header::Flags(Frame::ZRINIT, 39));
  EXPECT_EQ(Sent(), std::string("**\x18"
                                "B0100000027fed4\r\n\x11"));
  link.SendHexHeader(Header::At(Frame::ZFIN, 0));
  EXPECT_EQ(Sent(), std::string("**\x18"
                                "B0800000000022d\r\n"));
  link.SendHexHeader(Header::At(Frame::ZRQINIT, 0));
  EXPECT_EQ(Sent(), std::string("**\x18"
                                "B00000000000000\r\n\x11"));
}

TEST_F(ZmodemLinkTest, HeadersReadBackInAllThreeForms) {
  Header header;
  for (bool crc32 : {false, true}) {
    link.SetSendCrc32(crc32);
    link.SendBinaryHeader(Header::At(Frame::ZDATA, 0x12FF1834));
    const std::string wire = Sent();
    EXPECT_EQ(wire[2], crc32 ? 'C' : 'A');
    Feed(wire);
    EXPECT_EQ(link.ReadHeader(header), Frame::ZDATA);
    EXPECT_EQ(header.Position(), 0x12FF1834u);
  }
  link.SendHexHeader(Header::At(Frame::ZRPOS, 5000));
  Feed("garbage first " + Sent());
  EXPECT_EQ(link.ReadHeader(header), Frame::ZRPOS);
  EXPECT_EQ(header.Position(), 5000u);
}

// A checked hex header whose line end was lost on the way is read at once:
// the far side has sent it and waits for the answer, so a long wait for
// the line end would hold both sides until the far side's time-out.
TEST_F(ZmodemLinkTest, AHexHeaderWithoutItsLineEndIsReadWithoutALongWait) {
  link.SetReadTimeout(10000);
  link.SendHexHeader(Header::At(Frame::ZRPOS, 5000));
  const std::string wire = Sent();
  for (const std::string& cut :
       {wire.substr(0, wire.find('\r') + 1), wire.substr(0, wire.find('\r'))}) {
    port.Feed(cut, ScriptPort::After::kSilence);
    Header header;
    const uint64_t started = clock.MonotonicMillis();
    EXPECT_EQ(link.ReadHeader(header), Frame::ZRPOS);
    EXPECT_EQ(header.Position(), 5000u);
    EXPECT_LE(clock.MonotonicMillis() - started, 2000u);
  }
}

// Positions travel as their low 32 bits; each side reads them back near
// where it stands, so files past 4 GB keep their place.
TEST(HeaderPosition, ReadsBackNearTheCurrentPosition) {
  const int64_t g4 = int64_t{1} << 32;
  struct Case {
    int64_t sent, near;
  } cases[] = {{0, 0},
               {5000, 4000},
               {g4 + 10, g4 - 100},
               {g4 - 10, g4 + 100},
               {3 * g4 + 7, 3 * g4 + 9},
               {0x7FFFFFFF, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Header::At(Frame::ZRPOS, c.sent).PositionNear(c.near), c.sent) << c.sent;
}

TEST_F(ZmodemLinkTest, BadHeadersAndCancelsAreRefused) {
  Header header;
  Feed(
      "**\x18"
      "B0100000027FED4\r\n");  // upper-case hex
  EXPECT_EQ(link.ReadHeader(header), Frame::kGarbled);

  link.SetSendCrc32(false);
  link.SendBinaryHeader(Header::At(Frame::ZACK, 7));
  std::string frame = Sent();
  frame[4] ^= 1;  // the position's low byte
  Feed(frame);
  const int32_t errors = status.errorCount;
  EXPECT_EQ(link.ReadHeader(header), Frame::kGarbled);
  EXPECT_EQ(status.errorCount, errors + 1);

  Feed(std::string(6, '\x18') + "x");
  EXPECT_EQ(link.ReadHeader(header), Frame::ZCAN);
  Feed(std::string(5, '\x18') +
       "**\x18"
       "B0300000000" +
       "XXXX");
  EXPECT_NE(link.ReadHeader(header), Frame::ZCAN);
}

TEST_F(ZmodemLinkTest, GarbageLimitFollowsTheLineSpeed) {
  Header header;
  link.SetLineSpeed(9600);
  Feed(std::string(19200, 'g') +
       "**\x18"
       "B0300000000"
       "3a4e\r\n");         // not a real CRC
  link.ReadHeader(header);  // reaches the header
  EXPECT_FALSE(link.GarbageOverflow());
  Feed(std::string(19202, 'g'));
  EXPECT_EQ(link.ReadHeader(header), Frame::kGarbled);
  EXPECT_TRUE(link.GarbageOverflow());
  EXPECT_EQ(StatusWords(status.note), "Bad Header");
}

TEST_F(ZmodemLinkTest, SubpacketsRoundTripWithBothChecks) {
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint8_t> cans(1024, 24);
  uint8_t buffer[1024];
  size_t length = 0;
  Header header;
  for (bool crc32 : {false, true}) {
    for (const auto* block : {&data, &cans}) {
      for (size_t piece : {size_t{1}, size_t{7}, size_t{100000}}) {
        SCOPED_TRACE(testing::Message() << crc32 << " " << piece);
        link.SetSendCrc32(crc32);
        // The header sets the check its subpackets carry.
        link.QueueBinaryHeader(Header::At(Frame::ZDATA, 0));
        link.SendSubpacket(block->data(), 1024, Packet::ZCRCW);
        std::string wire = Sent();
        if (block == &cans) {
          EXPECT_GE(wire.size(), 2048u);
        }
        port.SetPieceSize(piece);
        Feed(wire);
        ASSERT_EQ(link.ReadHeader(header), Frame::ZDATA);
        EXPECT_EQ(link.ReadSubpacket(buffer, 1024, length), Packet::ZCRCW);
        EXPECT_EQ(length, 1024u);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 1024), *block);
        EXPECT_EQ(status.checkLabel, crc32 ? "CRC-32" : "CRC-16");
      }
    }
  }
  port.SetPieceSize(100000);
  link.SetSendCrc32(false);
  link.QueueBinaryHeader(Header::At(Frame::ZDATA, 0));
  link.SendSubpacket(data.data(), 100, Packet::ZCRCG);
  Feed(Sent());
  ASSERT_EQ(link.ReadHeader(header), Frame::ZDATA);
  EXPECT_EQ(link.ReadSubpacket(buffer, 99, length), Packet::kTooLong);
  EXPECT_EQ(StatusWords(status.note), "Long packet");
  // One damaged byte fails the check.
  link.QueueBinaryHeader(Header::At(Frame::ZDATA, 0));
  link.SendSubpacket(data.data(), 100, Packet::ZCRCE);
  std::string wire = Sent();
  wire[wire.size() / 2] ^= 0x01;
  Feed(wire);
  ASSERT_EQ(link.ReadHeader(header), Frame::ZDATA);
  EXPECT_EQ(link.ReadSubpacket(buffer, 1024, length), Packet::kBadCheck);
}

TEST_F(ZmodemLinkTest, EscapingFollowsTheAtSignRule) {
  Escaper escaper;
  std::string sent;
  for (int b : {13, 64, 13, 192, 141, 120, 141, 16, 145, 255})
    escaper.Append(sent, static_cast<uint8_t>(b));
  EXPECT_EQ(sent, Bytes({13, '@', 24, 'M', 192, 24, 0xCD, 'x', 141, 24, 'P', 24, 0xD1, 255}));
  // The same bytes in one run escape the same way.
  const std::string run = Bytes({13, 64, 13, 192, 141, 120, 141, 16, 145, 255});
  std::string together;
  Escaper(false).Append(together, reinterpret_cast<const uint8_t*>(run.data()), run.size());
  EXPECT_EQ(together, sent);
}

TEST(FrameCheck, RunsAndSingleBytesAgree) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{1000}}) {
    uint32_t one = 0xFFFFFFFFu;
    uint16_t one16 = 0;
    for (size_t i = 0; i < count; ++i) {
      one = Crc32Update(one, data[i]);
      one16 = Crc16Update(one16, data[i]);
    }
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, data.data(), count), one) << count;
    EXPECT_EQ(Crc16Update(0, data.data(), count), one16) << count;
  }
  // The standard check value of "123456789".
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
  EXPECT_EQ(Crc16Update(Crc16Update(Crc16Update(0, digits, 9), 0), 0), 0x31C3);
}

// A receiver that asks for control characters escaped gets none bare but
// the ZDLE that starts each escape; one that does not gets only the fixed
// set escaped. Both decode to the same block.
TEST_F(ZmodemLinkTest, EveryControlCharacterIsEscapedWhenTheReceiverAsks) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const uint8_t low = byte & 0x7F;
    const bool always = low == ZDLE || low == 16 || low == XON || low == XOFF;
    EXPECT_EQ(SenderEscapes(byte, 0, false), always) << b;
    EXPECT_EQ(SenderEscapes(byte, 0, true), always || low < 32) << b;
  }
  std::vector<uint8_t> every(256);
  for (int b = 0; b < 256; ++b) every[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
  uint8_t buffer[256];
  size_t length = 0;
  Header header;
  for (bool controls : {false, true}) {
    SCOPED_TRACE(controls);
    link.SetEscapeControls(controls);
    link.SetSendCrc32(true);
    link.QueueBinaryHeader(Header::At(Frame::ZDATA, 0));
    const size_t headerEnd = link.Queued();
    link.SendSubpacket(every.data(), 256, Packet::ZCRCW);
    std::string wire = Sent();
    int bare = 0;
    for (size_t i = headerEnd; i < wire.size(); ++i) {
      const uint8_t low = static_cast<uint8_t>(wire[i]) & 0x7F;
      bare += low < 32 && low != ZDLE && low != XON;  // XON ends a ZCRCW subpacket
    }
    EXPECT_EQ(bare == 0, controls);
    Feed(wire);
    ASSERT_EQ(link.ReadHeader(header), Frame::ZDATA);
    EXPECT_EQ(link.ReadSubpacket(buffer, 256, length), Packet::ZCRCW);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), every);
  }
}

// Frames queued go out together: when the buffer is full, when flushed, or
// before a read has to wait for the far side.
TEST_F(ZmodemLinkTest, QueuedFramesGoOutBeforeTheLinkWaits) {
  std::vector<uint8_t> data(1024, 'd');
  link.QueueBinaryHeader(Header::At(Frame::ZDATA, 0));
  for (int i = 0; i < 10; ++i) link.QueueSubpacket(data.data(), data.size(), Packet::ZCRCG);
  EXPECT_EQ(Sent(), "");
  port.Feed("", ScriptPort::After::kSilence);
  EXPECT_EQ(link.ReadByte(5), Link::kTimedOut);
  EXPECT_GT(Sent().size(), 10u * 1024);
  for (int i = 0; i < 40; ++i) link.QueueSubpacket(data.data(), data.size(), Packet::ZCRCG);
  EXPECT_GE(Sent().size(), 32768u);  // a full buffer goes by itself
  link.Flush();
  EXPECT_GT(Sent().size(), 0u);
}

// A send the connection takes in many pieces is no error; only a
// connection that fails is, and the link then counts the carrier as lost.
TEST_F(ConnectionPortTest, OnlyAFailedSendIsAnOverrun) {
  // A small send buffer and a reader that takes little at a time: most
  // subpackets go out in several pieces, with waits for room between them.
  const int size = 4096;
  ASSERT_EQ(setsockopt(session.socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  std::string received;
  std::thread reader([&] {
    char piece[700];
    ssize_t n;
    while ((n = recv(peer, piece, sizeof piece, 0)) > 0) {
      received.append(piece, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  ConnectionPort port(connection_, session.socket);
  TransferObserver observer;
  TransferStatus status;
  Link link(port, observer, status);
  std::vector<uint8_t> data(1024, 'd');
  for (int i = 0; i < 200; ++i) link.SendSubpacket(data.data(), 1024, Packet::ZCRCG);
  shutdown(session.socket, SHUT_WR);
  reader.join();
  EXPECT_EQ(StatusWords(status.note), "");
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(received.size() % 200, 0u);
  EXPECT_GT(received.size(), 200u * 1024);

  // The connection can take nothing more: that is a failure.
  link.SendSubpacket(data.data(), 1024, Packet::ZCRCG);
  EXPECT_EQ(StatusWords(status.note), "Data overrun in send()");
  EXPECT_FALSE(link.Connected());
}

TEST_F(ZmodemLinkTest, AttentionPausesAreBoundedAndEndOnEsc) {
  // A hostile sender's string: pauses all the way, then a byte that must
  // only go out once they are over.
  uint8_t attention[Link::kAttentionSize] = {};
  std::memset(attention, 222, 1023);
  attention[1023] = 'x';
  uint64_t start = clock.MonotonicMillis();
  link.SendAttention(attention);
  EXPECT_EQ(clock.MonotonicMillis() - start, 5000u);
  EXPECT_EQ(Sent(), "x");
  EXPECT_FALSE(link.StopLatched());

  // Byte 221 is the line's break.
  const uint8_t withBreak[] = {'a', 221, 'b', 0};
  link.SendAttention(withBreak);
  EXPECT_EQ(port.Breaks(), 1);
  EXPECT_EQ(Sent(), "ab");

  // A short pause is kept as it is.
  const uint8_t brief[] = {'a', 222, 'b', 0};
  start = clock.MonotonicMillis();
  link.SendAttention(brief);
  EXPECT_EQ(clock.MonotonicMillis() - start, 2000u);
  EXPECT_EQ(Sent(), "ab");

  ScriptedKeys keys;
  keys.Push(27, false, clock.MonotonicMillis() + 1200);
  start = clock.MonotonicMillis();
  link.SendAttention(attention);
  EXPECT_TRUE(link.StopLatched());
  EXPECT_LE(clock.MonotonicMillis() - start, 1250u);
  EXPECT_EQ(Sent(), "");
}

TEST(SafeReceivedName, KeepsOnlyTheLastComponent) {
  struct Case {
    const char* announced;
    const char* kept;
  } cases[] = {{"../x", "x"},
               {"/etc/x", "x"},
               {"C:\\DIR\\FILE.TXT", "FILE.TXT"},
               {"a/../../x", "x"},
               {".", ""},
               {"..", ""},
               {"", ""},
               {"dir/", ""},
               {"sub/file.txt", "file.txt"},
               {"plain.bin", "plain.bin"},
               {"\x1b[2Jls\n.txt", "_[2Jls_.txt"},
               {"tab\there\x7f", "tab_here_"}};
  for (const Case& c : cases) EXPECT_EQ(SafeReceivedName(c.announced), c.kept) << c.announced;
}

TEST(FittedName, LongNamesAreCutAtACharacterKeepingTheExtension) {
  const std::string longTxt = std::string(260, 'a') + ".txt";
  // Multi-byte characters (2 bytes each) up to and over the limit.
  const std::string umlauts = std::string(200, 'x') +
                              "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc"
                              "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc"
                              "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc"
                              "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc"
                              "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc.bin";
  const std::string noExtension(300, 'b');
  struct Case {
    std::string name;
    std::string extension;  // what the fitted name must end in
  } cases[] = {{longTxt, ".txt"},
               {umlauts, ".bin"},
               {noExtension, ""},
               {std::string(300, 'c') + "." + std::string(40, 'd'), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const std::string fitted = FittedName(c.name, 255);
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_EQ(fitted.substr(fitted.size() - c.extension.size()), c.extension);
    // The cut leaves whole characters: the hash mark follows a full one.
    size_t mark = fitted.rfind('~');
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(fitted.substr(0, mark), c.name.substr(0, mark));
    EXPECT_NE(static_cast<unsigned char>(c.name[mark]) & 0xC0, 0x80);
  }
  // Short names stay; two long names that differ only late never meet.
  EXPECT_EQ(FittedName("short.txt", 255), "short.txt");
  EXPECT_EQ(FittedName(std::string(255, 'e'), 255), std::string(255, 'e'));
  std::string one = std::string(246, 'f'), two = one;
  one[240] = '1';
  two[240] = '2';
  EXPECT_NE(FittedName(one + ".txt", 235), FittedName(two + ".txt", 235));
}

}  // namespace
}  // namespace corvane
