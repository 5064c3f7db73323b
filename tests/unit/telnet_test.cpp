/*
 * Drives the telnet layer through a Connection whose TelnetTransport holds one end of a Unix
 * socket pair, while the test keeps the other end and plays the board. Bytes the test writes to
 * its end come back through Connection::Receive as text, and every negotiation reply the layer
 * sends is drained from that same end by Replies. Table-driven tests reset the TelnetSession
 * before each row, so option bits and the pending-command buffer start fresh. The process-wide
 * screen is set up as terminal mode, which gives window-size replies and erase commands a known
 * area. The last test runs a bare TelnetSession with no connection at all.
 */
#include "net/telnet.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/screen_telnet_terminal.h"
#include "net/connection.h"
#include "net/sockets.h"
#include "net/telnet_transport.h"
#include "screen/screen.h"
#include "support/socket_peer.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

using namespace std::string_literals;

// WILL NAWS followed by the NAWS subnegotiation, with the width and height as two-byte big-endian
// values: 80 columns by 24 rows, or by 25 rows in the second string. 24 is the height of rows 2 to
// 25 with the status bar shown; 25 is the whole screen with it hidden.
const std::string kNawsReply24 = "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;
const std::string kNawsReply25 = "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;

// session.socket is one end of a socket pair, so every reply the telnet
// layer sends can be read back from the other end. The screen is set up as
// in terminal mode with the status bar shown.
class TelnetTest : public testing::Test {
 protected:
  // Session, settings and screen are global, so they are reset before every test. The transport
  // gets pair_[0], and pair_[1] stays with the test as the board's end; TearDown closes only
  // pair_[1] and leaves pair_[0] to connection_.Close.
  void SetUp() override {
    ResetSession();
    ResetSettings();
    ResetScreen();
    ShowStatusBar(true);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    connection_.AttachTerminal(&terminal_);
    connection_.Install(std::make_unique<TelnetTransport>(pair_[0]));
  }
  void TearDown() override {
    connection_.Close();
    connection_.AttachTerminal(nullptr);
    close(pair_[1]);
    ResetSession();
    ResetSettings();
  }

  // The dynamic_cast to a reference throws std::bad_cast if the installed transport is not a
  // TelnetTransport, so this is valid only while SetUp's transport is in place.
  TelnetSession& Session() {
    return dynamic_cast<TelnetTransport&>(connection_.transport()).Session();
  }
  TelnetState& State() { return Session().State(); }
  // The session as a new connection starts it.
  void ResetTelnet() { Session() = TelnetSession(&terminal_); }

  // Everything the connection's receives give until nothing is left.
  std::string ReceiveAll() {
    std::string text;
    uint8_t buffer[256];
    // Loops while the connection still holds bytes it has read but not handed out, or while the
    // socket has more. A non-positive return, such as for a block made only of commands, is
    // skipped rather than ending the loop, so pure negotiation yields an empty string.
    while (connection_.HoldsUnread() || connection_.DataWaiting()) {
      const int n = connection_.Receive(buffer, sizeof buffer);
      if (n > 0) text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return text;
  }

  // With the status bar shown the terminal area starts at screen row 2 and is 24 rows tall;
  // hidden, it starts at row 1 and is 25 rows tall. This is the height that the window-size reply
  // reports.
  static void ShowStatusBar(bool shown) {
    screen.TerminalTop = shown ? 2 : 1;
    SetWindow(1, screen.TerminalTop, 80, 25);
  }

  // Every byte sent since the last call.
  std::string Replies() { return DrainPeer(pair_[1], 20); }

  // The block as the board sends it, through the connection's receive.
  std::string Filter(const std::string& block) {
    // A zero-byte write gives the reading side nothing to read, so an empty block goes straight to
    // the session as a null pointer with zero length. Any replies it makes are discarded here.
    if (block.empty()) {
      std::string replies;
      Session().Receive(nullptr, 0, TelnetNulRule::kDropAll, replies);
      return "";
    }
    // The whole block goes to the board's end in one write, and the EXPECT catches a short write
    // before the receive loop runs.
    EXPECT_EQ(write(pair_[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
    return ReceiveAll();
  }

  // Reads a row counted from the top of the screen, not of the window. It keeps each cell's
  // character byte and trims trailing spaces, so a blank row gives "".
  static std::string RowText(int row) {
    ScreenCell cells[kScreenColumns];
    GetCells(row, 1, sizeof cells, cells);
    std::string text;
    for (const ScreenCell& cell : cells) text.push_back(static_cast<char>(cell.character));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  ScreenTelnetTerminal terminal_;
  Connection connection_;
  int pair_[2] = {-1, -1};
};

// The fields after text default to a fresh session: local echo on, terminal type vt100 and binary
// mode off. Most rows therefore give only a name, blocks, replies and text.
struct FilterCase {
  const char* name;
  std::vector<std::string> blocks;  // received one after the other
  std::string replies;
  std::string text;
  bool localEcho = true;
  const char* terminalType = "vt100";
  bool binaryMode = false;
};

TEST_F(TelnetTest, ReceivedBlocksGiveRepliesTextAndEchoState) {
  const FilterCase cases[] = {
      {"greeting",
       {"\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f"s},
       "\xff\xfd\x01\xff\xfb\x03\xff\xfb\x18"s + kNawsReply24,
       "",
       false},
      {"greeting then terminal type",
       {"\xff\xfb\x01\xff\xfd\x18"s, "\xff\xfa\x18\x01\xff\xf0"s},
       "\xff\xfd\x01\xff\xfb\x18\xff\xfa\x18\x00vt100\xff\xf0"s,
       "",
       false},
      {"remote echo on and off again", {"\xff\xfb\x01", "\xff\xfc\x01"}, "\xff\xfd\x01", "", true},
      {"command split after WILL", {"\xff\xfb", "\x01"}, "\xff\xfd\x01", "", false},
      {"command split after IAC", {"ab\xff", "\xfb\x01"s + "cd"}, "\xff\xfd\x01", "abcd", false},
      {"subnegotiation split three ways",
       {"\xff\xfa\x18", "\x01\xff", "\xf0"},
       "\xff\xfa\x18\x00vt100\xff\xf0"s,
       ""},
      {"terminal type with binary mode",
       {"\xff\xfa\x18\x01\xff\xf0"s},
       "\xff\xfa\x18\x00"
       "ansi\xff\xf0\xff\xfb\x00\xff\xfd\x00"s,
       "",
       true,
       "ansi",
       true},
      {"terminal type IS from the server is dropped",
       {"\xff\xfa\x18\x00\xff\xf0"s},
       "",
       "",
       true,
       "vt100",
       true},
      {"other subnegotiation is sent back as IS",
       {"\xff\xfa\x20\x01\xff\xf0"s},
       "\xff\xfa\x20\x00\xff\xf0"s,
       ""},
      {"other subnegotiation with binary mode",
       {"\xff\xfa\x20\x01\xff\xf0"s},
       "\xff\xfa\x20\x00\xff\xf0\xff\xfb\x00\xff\xfd\x00"s,
       "",
       true,
       "vt100",
       true},
      {"unsupported options",
       {"\xff\xfd\x05\xff\xfb\x05\xff\xfc\x05\xff\xfe\x05"},
       "\xff\xfc\x05\xff\xfe\x05\xff\xfc\x05",
       ""},
      {"suppress go-ahead offered for DO, WILL and WONT, refused for DONT",
       {"\xff\xfd\x03\xff\xfb\x03\xff\xfc\x03\xff\xfe\x03"},
       "\xff\xfb\x03\xff\xfb\x03\xff\xfb\x03\xff\xfc\x03",
       ""},
      {"window size sent for DO, WILL and WONT, refused for DONT",
       {"\xff\xfd\x1f\xff\xfb\x1f\xff\xfc\x1f\xff\xfe\x1f"},
       kNawsReply24 + kNawsReply24 + kNawsReply24 + "\xff\xfc\x1f",
       ""},
      {"options this side performs",
       {"\xff\xfd\x00\xff\xfd\x01\xff\xfd\x18\xff\xfe\x01"s},
       "\xff\xfb\x00\xff\xfb\x01\xff\xfb\x18\xff\xfc\x01"s,
       ""},
      {"WILL BINARY and WILL TERMINAL-TYPE get no answer", {"\xff\xfb\x00\xff\xfb\x18"s}, "", ""},
      {"linemode", {"\xff\xfd\x22"}, "", ""},
      {"are you there", {"x\xff\xf6y"}, "[yes]", "xy"},
      {"NUL dropped", {"A\0B"s}, "", "AB"},
      {"doubled IAC is data",
       {"A\xff\xff"
        "B"},
       "",
       "A\xff"
       "B"},
      {"doubled IAC split",
       {"A\xff",
        "\xff"
        "B"},
       "",
       "A\xff"
       "B"},
      {"NOP, GA, lone SE and break are ignored",
       {"a\xff\xf1"
        "b\xff\xf9"
        "c\xff\xf0"
        "d\xff\xf3"},
       "",
       "abcd"},
      {"an empty block ends a pending command", {"\xff", "", "\x01q"}, "", "\x01q"},
  };
  // Each row starts from a fresh session and sets the terminal type and binary mode before any
  // block, because the replies to a terminal-type request and to other subnegotiations depend on
  // them. A commandLength of 0 at the end shows that no partial command was left pending, even for
  // rows split across blocks.
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTelnet();
    session.terminalType = c.terminalType;
    settings.binaryMode = c.binaryMode;
    std::string text;
    for (const std::string& block : c.blocks) text += Filter(block);
    EXPECT_EQ(Replies(), c.replies);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(connection_.LocalEchoOn(), c.localEcho);
    EXPECT_EQ(State().commandLength, 0);
  }
}

// A fresh session has only ECHO among its local options. DO sets a local bit and DONT clears one,
// so DONT ECHO removes kOptionEcho. WILL sets a remote bit and WONT clears one, and ResetTelnet
// returns both masks to their starting values.
TEST_F(TelnetTest, OptionBitsFollowTheNegotiation) {
  EXPECT_EQ(State().localOptions, kOptionEcho);
  Filter("\xff\xfd\x00\xff\xfd\x18\xff\xfd\x22\xff\xfe\x01"s);
  EXPECT_EQ(State().localOptions, kOptionBinary | kOptionTerminalType | kOptionLinemode);
  Filter("\xff\xfb\x00\xff\xfb\x01\xff\xfb\x18"s);
  EXPECT_EQ(State().remoteOptions, kOptionBinary | kOptionEcho | kOptionTerminalType);
  Filter("\xff\xfc\x00"s);
  EXPECT_EQ(State().remoteOptions, kOptionEcho | kOptionTerminalType);
  ResetTelnet();
  EXPECT_EQ(State().localOptions, kOptionEcho);
  EXPECT_EQ(State().remoteOptions, 0);
}

// Every DO NAWS is answered with the current terminal area: 24 rows while the status bar is shown
// and 25 after it is hidden, with the width staying 80.
TEST_F(TelnetTest, WindowSizeFollowsTheTerminalArea) {
  Filter("\xff\xfd\x1f");
  EXPECT_EQ(Replies(), kNawsReply24);
  ShowStatusBar(false);
  Filter("\xff\xfd\x1f");
  EXPECT_EQ(Replies(), kNawsReply25);
}

// A peer that wants neither side to suppress go-ahead nor to hear the
// window size: every WILL for those two options gets DONT, whatever came
// before, and nothing else gets an answer (a WONT only confirms a refusal).
std::string RefuseSgaAndNaws(const std::string& received) {
  std::string answer;
  size_t i = 0;
  while (i < received.size()) {
    // Data bytes, and an IAC that is the last byte, are stepped over one at a time.
    if (static_cast<uint8_t>(received[i]) != IAC || i + 1 >= received.size()) {
      ++i;
      continue;
    }
    const uint8_t command = received[i + 1];
    // A subnegotiation is skipped through its IAC SE, or to the end if none follows, so the size
    // bytes inside a NAWS report are never read as commands. For kNawsReply24 the leading WILL
    // NAWS draws DONT NAWS and the whole SB block is skipped, so the answer is just those three
    // bytes.
    if (command == SB) {
      size_t end = received.find("\xff\xf0", i + 2);
      i = end == std::string::npos ? received.size() : end + 2;
    } else if (command >= WILL && command <= DONT && i + 2 < received.size()) {
      const uint8_t option = received[i + 2];
      if (command == WILL && (option == TELOPT_SGA || option == TELOPT_NAWS)) {
        answer += {static_cast<char>(IAC), static_cast<char>(DONT), static_cast<char>(option)};
      }
      i += 3;
    } else {
      // Any other two-byte command is stepped over whole.
      i += 2;
    }
  }
  return answer;
}

struct RefusalCase {
  const char* name;
  std::string greeting;
  std::string sent;  // everything this side sends until the talk dies down
};

TEST_F(TelnetTest, RefusedSuppressGoAheadAndWindowSizeSettle) {
  const std::string kWontSga = "\xff\xfc\x03", kWontNaws = "\xff\xfc\x1f";
  const RefusalCase cases[] = {
      {"asked to suppress go-ahead", "\xff\xfd\x03", "\xff\xfb\x03" + kWontSga},
      {"offered suppress go-ahead", "\xff\xfb\x03", "\xff\xfb\x03" + kWontSga},
      {"withdrew suppress go-ahead", "\xff\xfc\x03", "\xff\xfb\x03" + kWontSga},
      {"asked for the window size", "\xff\xfd\x1f", kNawsReply24 + kWontNaws},
      {"withdrew the window size", "\xff\xfc\x1f", kNawsReply24 + kWontNaws},
      {"refused before anything was offered", "\xff\xfe\x03\xff\xfe\x1f", kWontSga + kWontNaws},
      {"a typical greeting", "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18\xff\xfd\x1f"s,
       "\xff\xfd\x01\xff\xfb\x03\xff\xfb\x18"s + kNawsReply24 + kWontSga + kWontNaws},
  };
  // Each round sends the peer's bytes, receives them the way the main loop does, and collects this
  // side's replies. The peer's answer to those replies becomes the next round's input.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTelnet();
    // Each round the peer's bytes go through the receive path as the main
    // loop runs it, and the peer answers whatever this side replied.
    std::string fromPeer = c.greeting, sent;
    int rounds = 0;
    // The cap of 8 rounds stops a negotiation that never settles from looping forever; the
    // EXPECT_LE below demands far fewer.
    for (; !fromPeer.empty() && rounds < 8; ++rounds) {
      ASSERT_EQ(write(pair_[1], fromPeer.data(), fromPeer.size()),
                static_cast<ssize_t>(fromPeer.size()));
      // The peer sends only commands, so the caller must get no text in any round.
      EXPECT_EQ(ReceiveAll(), "");
      const std::string replies = Replies();
      sent += replies;
      fromPeer = RefuseSgaAndNaws(replies);
    }
    // Offer, refusal, acknowledgement: the peer has nothing left to refuse
    // after its second round, and no window size follows a refusal.
    EXPECT_LE(rounds, 2);
    EXPECT_TRUE(fromPeer.empty()) << "still negotiating after " << rounds << " rounds";
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(TelnetTest, SubnegotiationFillingTheBufferExactlyIsAnswered) {
  // IAC SB option, 123 bytes, IAC SE: 128 bytes, the buffer's size.
  std::string command = "\xff\xfa\x20"s + std::string(123, 'v') + "\xff\xf0";
  ASSERT_EQ(command.size(), 128u);
  EXPECT_EQ(Filter(command), "");
  std::string expected = command;
  // The reply is the same bytes with the first byte after IAC SB option turned into 0, IS. The
  // other 122 payload bytes go back unchanged.
  expected[3] = 0;
  EXPECT_EQ(Replies(), expected);
}

TEST_F(TelnetTest, OverlongSubnegotiationIsDroppedAndTextResumes) {
  std::string block = "\xff\xfa\x20"s + std::string(200, 'v');
  std::string text = Filter(block);
  // 125 bytes fit behind IAC SB option; the rest comes out as text.
  EXPECT_EQ(text, std::string(75, 'v'));
  EXPECT_EQ(Replies(), "");
  // The IAC SE that closes the dropped command produces nothing, "ok" comes through as text, and
  // are-you-there is answered. Together these show the parser is back in its normal state.
  EXPECT_EQ(Filter("\xff\xf0ok\xff\xf6"), "ok");
  EXPECT_EQ(Replies(), "[yes]");
  // The same when the long command arrives in many small blocks.
  std::string spread;
  // Here the command starts in its own block and 300 one-byte blocks follow it. The first 125 fill
  // the buffer and the remaining 300 - 125 = 175 come out as text, just as 200 - 125 = 75 did
  // above.
  Filter("\xff\xfa\x20");
  for (int i = 0; i < 300; ++i) spread += Filter("w");
  EXPECT_EQ(spread, std::string(175, 'w'));
  EXPECT_GE(State().commandLength, 0);
  EXPECT_LE(State().commandLength, kCommandBufferSize);
}

TEST_F(TelnetTest, EraseLineAndEraseCharacterActOnTheScreen) {
  // Window rows count from the terminal area's top, row 2 of the screen.
  MoveInWindow(1, 4);
  WriteText("hello world");
  MoveInWindow(6, 4);
  // The cursor sits at column 6 of screen row 5, the space after "hello". EL clears from there to
  // the end of the line.
  Filter("\xff\xf8");  // EL
  EXPECT_EQ(RowText(5), "hello");
  MoveInWindow(1, 5);
  WriteText("abc");
  // After "abc" the cursor is at column 4. EC removes the character before it and moves the cursor
  // back to column 3.
  Filter("\xff\xf7");  // EC
  EXPECT_EQ(RowText(6), "ab");
  EXPECT_EQ(screen.cursorColumn, 3);
  EXPECT_EQ(Replies(), "");
}

// cursorColumn and cursorRow are where the cursor ends, in screen coordinates. Each case starts at
// window row 9, which is screen row 10.
struct KeyCase {
  const char* name;
  bool remoteEchoes;
  uint8_t key;
  std::string wire;
  std::string screenText;  // what screen row 10 shows afterwards
  int cursorColumn, cursorRow;
};

TEST_F(TelnetTest, SendKeyFollowsTheEchoRules) {
  const KeyCase cases[] = {
      {"character, local echo", false, 'a', "a", "a", 2, 10},
      {"character, remote echo", true, 'a', "a", "", 1, 10},
      {"Enter, local echo", false, 13, "\r\n", "", 1, 11},
      {"Enter, remote echo", true, 13, "\r", "", 1, 10},
      {"line feed is never echoed", false, 10, "\n", "", 1, 10},
      {"IAC is doubled and echoed", false, 255, "\xff\xff", "\xff", 2, 10},
      {"IAC is doubled, remote echo", true, 255, "\xff\xff", "", 1, 10},
      {"escape is echoed as a plain character", false, 27, "\x1b", "\x1b", 2, 10},
  };
  // ToggleLocalEcho on a fresh session, where local echo is on, gives the state of a server that
  // echoes. With local echo, Enter goes out as CR LF and moves the cursor down a row; with remote
  // echo, only CR goes out and nothing is drawn.
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTelnet();
    if (c.remoteEchoes) Session().ToggleLocalEcho();
    ClearWindow();
    MoveInWindow(1, 9);
    connection_.SendKey(c.key);
    EXPECT_EQ(Replies(), c.wire);
    EXPECT_EQ(RowText(10), c.screenText);
    EXPECT_EQ(screen.cursorColumn, c.cursorColumn);
    EXPECT_EQ(screen.cursorRow, c.cursorRow);
  }
}

// A TelnetSession built without a terminal still filters. DO TERMINAL-TYPE is consumed and sets
// its local bit, and Receive returns the length of the text it moved to the front of the block.
// SendKey on a Connection with no transport installed is only required to return.
TEST(TelnetOffline, FilterAndKeysWorkWithoutAConnection) {
  Connection offline;
  ResetSession();
  TelnetSession telnet;
  std::string block = "\xff\xfd\x18hi", replies;
  const size_t text = telnet.Receive(reinterpret_cast<uint8_t*>(block.data()), block.size(),
                                     TelnetNulRule::kDropAll, replies);
  EXPECT_EQ(block.substr(0, text), "hi");
  offline.SendKey('x');
  EXPECT_EQ(telnet.State().localOptions, kOptionEcho | kOptionTerminalType);
}

}  // namespace
}  // namespace corvane
