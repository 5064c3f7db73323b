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
#include "support/fake_clock.h"
#include "support/scripted_keys.h"
#include "support/socket_peer.h"
#include "transfer/download_folder.h"
#include "transfer/receiver.h"
#include "util/session.h"

namespace corvane {
namespace {

std::string feed;
size_t fed = 0;

// Hands out the test's bytes, then reports the connection closed.
int FeedReceive(uint8_t* buffer, int capacity) {
  if (fed >= feed.size()) return 0;
  int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(capacity), feed.size() - fed));
  std::memcpy(buffer, feed.data() + fed, static_cast<size_t>(n));
  fed += static_cast<size_t>(n);
  return n;
}

class ZmodemLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseTransfers();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    InstallConnection(std::make_unique<TelnetTransport>(pair[0]));
    AttachLink(pair[0]);
    peer = pair[1];
    zlink.lineSpeed = 28800;
    zlink.receiveTimeout = 36;
  }
  void TearDown() override {
    SetLinkReceive(nullptr);
    CloseConnection();
    close(peer);
    zlink.socket = 0;
  }
  void Feed(const std::string& bytes) {
    feed = bytes;
    fed = 0;
    ResetLinkInput();
    zlink.peerClosed = false;
    SetLinkReceive(FeedReceive);
  }
  std::string Sent() { return DrainPeer(peer, 50); }

  FakeClock clock;
  int peer = -1;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

TEST_F(ZmodemLinkTest, EscapedReadsDecodeTelnetAndZdleForms) {
  struct Case {
    std::string input;
    std::vector<int32_t> expected;
  } cases[] = {
      {Bytes({255, 255, 'a'}), {255, 'a'}},
      // Other commands are taken out too, never left as data.
      {Bytes({255, 241, 'a', 255, 250, 24, 0, 255, 240, 'b'}), {'a', 'b'}},
      {Bytes({24, 17, 'X'}), {24}},
      {Bytes({24, 'l', 24, 'm', 24, 'h'}), {127, 255, 360}},
      {Bytes({24, 'i', 24, 'j', 24, 'k'}), {361, 362, 363}},
      {Bytes({17, 19, 145, 'q'}), {'q'}},
      {Bytes({24, 24, 24, 24, 24}), {280}},
      {Bytes({24, '!'}), {ERROR}},
      // An option command from the server is taken out whole.
      {Bytes({255, 251, 0, 'z'}), {'z'}},
      // Data around them is kept in order.
      {Bytes({'p', 'q', 255, 255, 'r', 255, 251, 0, 's', 't'}), {'p', 'q', 255, 'r', 's', 't'}},
      {std::string(), {RCDO}},
  };
  for (const Case& c : cases) {
    Feed(c.input);
    for (int32_t want : c.expected)
      EXPECT_EQ(ReadEscaped(), want) << testing::PrintToString(c.input);
  }
}

TEST_F(ZmodemLinkTest, CrNulIsTakenOutOnlyUntilTheServerSendsBinary) {
  telnetState.serverStuffsCrNul = true;
  Feed(Bytes({13, 0, 'a', 255, 251, 0, 13, 0, 'b'}));
  std::vector<int32_t> got;
  for (int i = 0; i < 5; ++i) got.push_back(ReadByteTimed(1));
  EXPECT_EQ(got, (std::vector<int32_t>{13, 'a', 13, 0, 'b'}));
}

TEST_F(ZmodemLinkTest, UnreadInputIsHandedOnOnce) {
  Feed("abc\xff\xff");
  EXPECT_EQ(ReadByteTimed(1), 'a');
  EXPECT_EQ(TakeUnreadLinkInput(), "bc\xff");
  EXPECT_EQ(TakeUnreadLinkInput(), "");
}

TEST_F(ZmodemLinkTest, HexHeadersGoOutInTheirStandardSpelling) {
  StorePosition(0);
  zlink.txHeader[3] = 39;
  SendHexHeader(ZRINIT, zlink.txHeader);
  EXPECT_EQ(Sent(), std::string("**\x18"
                                "B0100000027fed4\r\n\x11"));
  StorePosition(0);
  SendHexHeader(ZFIN, zlink.txHeader);
  EXPECT_EQ(Sent(), std::string("**\x18"
                                "B0800000000022d\r\n"));
  SendHexHeader(ZRQINIT, zlink.txHeader);
  EXPECT_EQ(Sent(), std::string("**\x18"
                                "B00000000000000\r\n\x11"));
}

TEST_F(ZmodemLinkTest, HeadersReadBackInAllThreeForms) {
  uint8_t header[4];
  for (bool crc32 : {false, true}) {
    zlink.sendCrc32 = crc32;
    StorePosition(0x12FF1834);
    SendBinaryHeader(zlink.txHeader, ZDATA);
    Feed(Sent());
    EXPECT_EQ(ReadHeader(header), ZDATA);
    EXPECT_EQ(zlink.frameForm, crc32 ? 'C' : 'A');
    EXPECT_EQ(zlink.rxPosition, 0x12FF1834);
  }
  StorePosition(5000);
  SendHexHeader(ZRPOS, zlink.txHeader);
  Feed("garbage first " + Sent());
  EXPECT_EQ(ReadHeader(header), ZRPOS);
  EXPECT_EQ(zlink.rxPosition, 5000);
}

TEST_F(ZmodemLinkTest, BadHeadersAndCancelsAreRefused) {
  uint8_t header[4];
  Feed(
      "**\x18"
      "B0100000027FED4\r\n");  // upper-case hex
  EXPECT_EQ(ReadHeader(header), ERROR);

  zlink.sendCrc32 = false;
  StorePosition(7);
  SendBinaryHeader(zlink.txHeader, ZACK);
  std::string frame = Sent();
  frame[4] ^= 1;  // the position's low byte
  Feed(frame);
  int32_t errors = transferStatus.errorCount;
  EXPECT_EQ(ReadHeader(header), ERROR);
  EXPECT_EQ(transferStatus.errorCount, errors + 1);

  Feed(std::string(6, '\x18') + "x");
  EXPECT_EQ(ReadHeader(header), ZCAN);
  Feed(std::string(5, '\x18') +
       "**\x18"
       "B0300000000" +
       "XXXX");
  EXPECT_NE(ReadHeader(header), ZCAN);
}

TEST_F(ZmodemLinkTest, GarbageLimitFollowsTheLineSpeed) {
  uint8_t header[4];
  zlink.lineSpeed = 9600;
  Feed(std::string(19200, 'g') +
       "**\x18"
       "B0300000000"
       "3a4e\r\n");                            // not a real CRC
  EXPECT_NE(ReadHeader(header), ERROR + 100);  // reaches the header
  EXPECT_FALSE(zlink.garbageOverflow);
  Feed(std::string(19202, 'g'));
  EXPECT_EQ(ReadHeader(header), ERROR);
  EXPECT_TRUE(zlink.garbageOverflow);
  EXPECT_EQ(transferStatus.statusMessage, "Bad Header");
}

TEST_F(ZmodemLinkTest, SubpacketsRoundTripWithBothChecks) {
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint8_t> cans(1024, 24);
  uint8_t buffer[1024];
  for (bool crc32 : {false, true}) {
    for (const auto* block : {&data, &cans}) {
      zlink.sendCrc32 = crc32;
      SendDataSubpacket(block->data(), 1024, ZCRCW);
      std::string wire = Sent();
      if (block == &cans) {
        EXPECT_GE(wire.size(), 2048u);
      }
      EXPECT_LE(wire.size(), 2059u + 4);  // 255s go doubled for telnet
      EXPECT_EQ(wire.find("\xff"), wire.find("\xff\xff")) << "a 255 not doubled";
      zlink.frameForm = crc32 ? 'C' : 'A';
      Feed(wire);
      EXPECT_EQ(ReadDataSubpacket(buffer, 1024), GOTCRCW);
      EXPECT_EQ(zlink.subpacketCount, 1024);
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 1024), *block);
      EXPECT_EQ(transferStatus.checkLabel, crc32 ? "CRC-32" : "CRC-16");
    }
  }
  zlink.sendCrc32 = false;
  SendDataSubpacket(data.data(), 100, ZCRCG);
  zlink.frameForm = 'A';
  Feed(Sent());
  EXPECT_EQ(ReadDataSubpacket(buffer, 99), ERROR);
  EXPECT_EQ(transferStatus.statusMessage, "Long packet");
}

TEST_F(ZmodemLinkTest, EscapingFollowsTheAtSignRule) {
  zlink.lastSent = 0;
  zlink.sendCount = 0;
  for (int b : {13, 64, 13, 192, 141, 120, 141, 16, 145, 255}) PutEscaped(static_cast<uint8_t>(b));
  std::string sent(zlink.sendBuffer.begin(), zlink.sendBuffer.begin() + zlink.sendCount);
  EXPECT_EQ(sent, Bytes({13, '@', 24, 'M', 192, 24, 0xCD, 'x', 141, 24, 'P', 24, 0xD1, 255}));
  // The telnet connection doubles the 255 on its way out, once.
  FlushSendBuffer();
  EXPECT_EQ(Sent(), sent + Bytes({255}));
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
  for (bool controls : {false, true}) {
    SCOPED_TRACE(controls);
    zlink.escapeControls = controls;
    zlink.sendCrc32 = true;
    SendDataSubpacket(every.data(), 256, ZCRCW);
    std::string wire = Sent();
    int bare = 0;
    for (char c : wire) {
      const uint8_t low = static_cast<uint8_t>(c) & 0x7F;
      bare += low < 32 && low != ZDLE && low != XON;  // XON ends a ZCRCW subpacket
    }
    EXPECT_EQ(bare == 0, controls);
    zlink.frameForm = 'C';
    Feed(wire);
    EXPECT_EQ(ReadDataSubpacket(buffer, 256), GOTCRCW);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), every);
  }
  zlink.escapeControls = false;
}

// A send the socket takes in many pieces is no error; only a connection
// that fails is, and the link then counts the carrier as lost.
TEST_F(ZmodemLinkTest, OnlyAFailedSendIsAnOverrun) {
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
  std::vector<uint8_t> data(1024, 'd');
  for (int i = 0; i < 200; ++i) SendDataSubpacket(data.data(), 1024, ZCRCG);
  shutdown(session.socket, SHUT_WR);
  reader.join();
  EXPECT_EQ(transferStatus.statusMessage, "");
  EXPECT_TRUE(LinkConnected());
  EXPECT_EQ(received.size() % 200, 0u);
  EXPECT_GT(received.size(), 200u * 1024);

  // The connection can take nothing more: that is a failure.
  SendDataSubpacket(data.data(), 1024, ZCRCG);
  EXPECT_EQ(transferStatus.statusMessage, "Data overrun in send()");
  EXPECT_FALSE(LinkConnected());
}

TEST_F(ZmodemLinkTest, AttentionPausesAreBoundedAndEndOnEsc) {
  // A hostile sender's string: pauses all the way, then a byte that must
  // only go out once they are over.
  uint8_t attention[kAttentionSize] = {};
  std::memset(attention, 222, 1023);
  attention[1023] = 'x';
  uint64_t start = clock.MonotonicMillis();
  SendAttention(attention);
  EXPECT_EQ(clock.MonotonicMillis() - start, 5000u);
  EXPECT_EQ(Sent(), "x");
  EXPECT_FALSE(zlink.keyboardAbort);

  ScriptedKeys keys;
  keys.Push(27, false, clock.MonotonicMillis() + 1200);
  start = clock.MonotonicMillis();
  SendAttention(attention);
  EXPECT_TRUE(zlink.keyboardAbort);
  EXPECT_LE(clock.MonotonicMillis() - start, 1250u);
  EXPECT_EQ(Sent(), "");

  // A short pause is kept as it is.
  zlink.keyboardAbort = false;
  const uint8_t brief[] = {'a', 222, 'b', 0};
  start = clock.MonotonicMillis();
  SendAttention(brief);
  EXPECT_EQ(clock.MonotonicMillis() - start, 2000u);
  EXPECT_EQ(Sent(), "ab");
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
