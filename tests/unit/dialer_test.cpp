/*
 * Tests host and port parsing, the connect-result messages, and the dialer that connects a
 * phonebook entry or a typed host over real loopback sockets. DialerTest builds on the phonebook
 * fixture, clears the cancelled flag and fixes the fake clock's local time so the last-on stamp is
 * predictable. Loopback listeners stand in for boards that accept, refuse or never answer.
 * Scripted keys answer the host prompt and interrupt the dial pause. Results are read back from
 * the session, the connection, the phonebook file's bytes and the screen.
 */
#include "phonebook/dialer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/sockets.h"
#include "net/telnet_transport.h"
#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_screen.h"
#include "screen/screen.h"
#include "support/file_bytes.h"
#include "support/loopback_listener.h"
#include "support/phonebook_fixture.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class DialerTest : public PhonebookTest {
 protected:
  void SetUp() override {
    PhonebookTest::SetUp();
    // Cleared so that an Esc from an earlier test is not counted here.
    dialer.cancelled = false;
    clock.SetLocal({2000, 6, 15, 0, 12, 0, 0, 0});
  }

  // Puts the cursor on slot n and fills its description and hostname. DialEntry parses the
  // hostname text for the host and port.
  void UseEntry(int n, const std::string& description, const std::string& hostname) {
    book.cursor = {n, 1, n};
    book.Slot(n).description.Set(ShortString(description));
    book.Slot(n).hostname.Set(ShortString(hostname));
  }
};

TEST(ParseHostPort, SplitsHostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int32_t port;
  };
  const Case cases[] = {
      {"bbs.example.org", "bbs.example.org", 0},
      {"  bbs.example.org 2323  ", "bbs.example.org", 2323},
      {"TELNET://host:2323/", "host", 2323},
      {"telnet://host//", "host", 0},
      {"host  2323", "host", 2323},
      {"host:", "host", 0},
      {"host abc", "host", 0},
      {"host 23x", "host", 0},
      {"10.0.0.1:23 extra", "10.0.0.1", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShortString host = "stale";
    int32_t port = -1;
    ParseHostPort(c.text, host, port);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// Codes 1 to 7 have messages, while 0, 8 and 255 all give an empty string.
TEST(ConnectResultText, NamesEveryFailureAndNothingElse) {
  const char* expected[] = {"",
                            "socket() failed",
                            "Unable to resolve hostname",
                            "Network Unreachable",
                            "Connection Timed Out",
                            "Connection Refused",
                            "Host Unreachable",
                            "Can not Connect",
                            ""};
  for (uint8_t code = 0; code <= 8; ++code) EXPECT_STREQ(ConnectResultText(code), expected[code]);
  EXPECT_STREQ(ConnectResultText(255), "");
}

// Without a transport the check is false and presents nothing. Once one is installed it shows the
// hang-up message, and CallHost returns false without a new attempt, keeping the socket and
// leaving the screen as it was.
TEST_F(DialerTest, AlreadyConnectedSaysSoAndCallHostMakesNoAttempt) {
  EXPECT_FALSE(AlreadyConnected(connection));
  EXPECT_EQ(console.presents, 0);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  connection.Install(std::make_unique<TelnetTransport>(pair[0]));
  auto attempt = connection.attempts().Current();
  const ScreenImage before = screen.cells;
  EXPECT_TRUE(AlreadyConnected(connection));
  EXPECT_NE(console.ShownRow(14).find("you're allready connected to something, hang up 1st!"),
            std::string::npos);
  EXPECT_FALSE(dialer.CallHost("127.0.0.1"));
  EXPECT_EQ(connection.attempts().Current(), attempt);
  EXPECT_EQ(session.socket, pair[0]);
  EXPECT_TRUE(screen.cells == before);
  close(pair[1]);
}

// Slots 4 and 5 keep the two passes apart in the file. When the file cannot be opened, the entry
// keeps its old last-on text and its record bytes stay zero.
TEST_F(DialerTest, DialEntryConnectsAndDatesTheEntryWhenTheFileOpens) {
  for (bool fileOpens : {true, false}) {
    SCOPED_TRACE(fileOpens ? "file opens" : "file cannot be opened");
    Listener listener;
    // A slot of its own for each case, so the file shows only this case.
    const int n = fileOpens ? 4 : 5;
    UseEntry(n, "Harbour BBS, the oldest board on the coast",
             "127.0.0.1 " + std::to_string(listener.port()));
    book.Slot(n).lastOn.Set("01/01/99");
    // The path is moved into a missing directory so that writing the entry fails.
    if (!fileOpens) SetPhonebookFilePath(ShortString(directory + "/missing/corv.fon"));

    EXPECT_TRUE(dialer.DialEntry(book));
    EXPECT_EQ(session.dialHost, "127.0.0.1");
    EXPECT_EQ(session.dialPort, listener.port());
    ASSERT_GT(session.socket, 0);
    EXPECT_TRUE(connection.Open() && connection.SpeaksTelnet());
    EXPECT_NE(fcntl(session.socket, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_GE(accept(listener.fd(), nullptr, nullptr), 0);

    const std::string expected = fileOpens ? "06/15/00" : "01/01/99";
    EXPECT_EQ(book.Slot(n).lastOn.Get(), expected);
    const std::string file = FileBytes(path);
    ASSERT_EQ(file.size(), 19700u);
    // Records are 197 bytes each and 100 of them make 19700. For slot 4, the last-on bytes start
    // at 3 * 197 + 122 = 713.
    const size_t lastOn = static_cast<size_t>(n - 1) * 197 + 122;
    EXPECT_EQ(file.substr(lastOn, 9), fileOpens ? "\x08"
                                                  "06/15/00"
                                                : std::string(9, '\0'));

    // The description is cut to 31 characters, and the 32nd cell is blank.
    EXPECT_EQ(Cells(ScreenRowText(19), 46, 32), "Harbour BBS, the oldest board o ");
    EXPECT_EQ(Cells(ScreenRowText(21), 46, 15), "connected!     ");
    connection.Close();
    // The real path is put back for the next pass and for later tests.
    SetPhonebookFilePath(ShortString(path));
  }
}

// The refused listener fails the connect. The paced clock advances during waits, and the key due
// 400 ms after the start ends the two-second pause early.
TEST_F(DialerTest, RefusedAttemptIsReportedTwiceAndAKeyCutsThePauseShort) {
  Listener refused(-1);
  UseEntry(1, "Closed board", "127.0.0.1:" + std::to_string(refused.port()));
  clock.paced = true;
  const uint64_t start = clock.MonotonicMillis();
  keys.Push('x', false, start + 400);

  EXPECT_FALSE(dialer.DialEntry(book));
  EXPECT_FALSE(dialer.cancelled);
  EXPECT_EQ(session.socket, 0);
  EXPECT_EQ(Cells(ScreenRowText(21), 46, 18), "Connection Refused");
  EXPECT_EQ(Cells(ScreenRowText(22), 46, 26), "Connection Refused        ");
  EXPECT_EQ(ScreenAttrAt(46, 22), 0x0C);
  EXPECT_EQ(book.Slot(1).lastOn.Get(), "");
  // The key ended the two-second pause and is still there for the caller.
  EXPECT_LT(clock.MonotonicMillis() - start, 2000u);
  // The key that cut the pause short was not consumed.
  EXPECT_EQ(keys.Remaining(), 1u);
}

// Scripted keys that keep the attempt under way when the Esc is read, so a
// test can watch the abandoned worker afterwards.
class KeysKeepingTheAttempt : public ScriptedKeys {
 public:
  explicit KeysKeepingTheAttempt(Connection& connection) : connection_(connection) {}
  // On the Esc byte, the attempt then current is held in a shared pointer, so the test can still
  // watch it after the dialer lets it go.
  uint8_t NextKeyByte() override {
    const uint8_t byte = ScriptedKeys::NextKeyByte();
    if (byte == 27) cancelled = connection_.attempts().Current();
    return byte;
  }
  std::shared_ptr<ConnectAttempt> cancelled;

 private:
  Connection& connection_;
};

// A listener with a full accept queue never completes the connect. The x and the two extended keys
// do not cancel, but the Esc due 2.5 s in does. Less than one real second shows the dialer did not
// wait for a connect timeout.
TEST_F(DialerTest, EscDuringASilentAttemptCancelsAtOnce) {
  Listener silent(0);
  ASSERT_TRUE(silent.FillBacklog()) << "could not fill the listener's accept queue";
  UseEntry(1, "Silent board", "127.0.0.1 " + std::to_string(silent.port()));
  KeysKeepingTheAttempt keys(connection);
  const uint64_t start = clock.MonotonicMillis();
  keys.Type("x");
  keys.Extended(59);
  keys.Extended(27);  // Alt-] carries Esc's scan code and is no Esc
  keys.Push(27, false, start + 2500);

  const auto realStart = std::chrono::steady_clock::now();
  EXPECT_FALSE(dialer.DialEntry(book));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  EXPECT_LT(seconds, 1.0);
  EXPECT_TRUE(dialer.cancelled);
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_EQ(Cells(ScreenRowText(20), 46, 2), "2 ");
  EXPECT_EQ(Cells(ScreenRowText(21), 46, 18), "Dialing Canceled!!");
  EXPECT_EQ(Cells(ScreenRowText(22), 46, 10), std::string(10, ' '));

  // The abandoned worker ends by itself, with its socket closed: no
  // connection can turn up after it.
  ASSERT_TRUE(keys.cancelled);
  const auto waitStart = std::chrono::steady_clock::now();
  // Polls for up to five real seconds for the abandoned worker to finish.
  while (!keys.cancelled->done && std::chrono::steady_clock::now() - waitStart < 5s)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(keys.cancelled->done);
  // The finished worker has closed its socket, and neither the session nor the current attempt
  // holds one.
  EXPECT_NE(keys.cancelled->result, kConnected);
  EXPECT_EQ(keys.cancelled->socket, 0);
  EXPECT_EQ(session.socket, 0);
  EXPECT_EQ(connection.attempts().Current()->socket, 0);
}

// The host prompt, as shown while it waited for the answer: a cyan frame in
// the terminal window and the field of grey squares at window column 34.
TEST_F(DialerTest, CallHostWithNoAnswerAtThePromptMakesNoAttempt) {
  // Enter alone, blanks then Enter, and Esc each count as no answer.
  for (const char* answer : {"\r", "   \r", "\x1b"}) {
    SCOPED_TRACE(testing::PrintToString(answer));
    // A separate script for the prompt. Zero reads past its end shows that the prompt read exactly
    // these keys.
    ScriptedKeys script;
    script.Type(answer);
    auto attempt = connection.attempts().Current();
    const ScreenImage before = screen.cells;
    EXPECT_FALSE(dialer.CallHost(""));
    EXPECT_EQ(connection.attempts().Current(), attempt);
    EXPECT_TRUE(screen.cells == before);
    EXPECT_EQ(script.readsPastEnd, 0);

    // The frame and prompt rows are window rows 8 and 9, so they shift with the window top.
    const int top = screen.TerminalTop;
    const std::string frame = console.ShownRow(8 + top);
    EXPECT_EQ(frame[12], '\xDA');
    EXPECT_EQ(frame[65], '\xBF');
    const std::string prompt = console.ShownRow(9 + top);
    EXPECT_EQ(Cells(prompt, 20, 14), "Host to call: ");
    EXPECT_EQ(Cells(prompt, 37, 28), std::string(28, '\xFE'));
    EXPECT_EQ(console.ShownAttr(64, 9 + top), 0x08);
  }
}

// The typed host:port is parsed. The session gets the host, and the default emulation becomes its
// terminal type. The login name is kept, and the title carries the host.
TEST_F(DialerTest, CallHostConnectsToATypedHost) {
  Listener listener;
  settings.defaultEmulation = "ansi";
  session.loginName = "kept";
  keys.Type("127.0.0.1:" + std::to_string(listener.port()) + "\r");
  const ScreenImage before = screen.cells;

  EXPECT_TRUE(dialer.CallHost(""));
  ASSERT_GT(session.socket, 0);
  EXPECT_TRUE(connection.Open() && connection.SpeaksTelnet());
  EXPECT_NE(fcntl(session.socket, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(session.connectedHost, "127.0.0.1");
  EXPECT_EQ(session.terminalType, "ansi");
  EXPECT_EQ(session.loginName, "kept");
  EXPECT_EQ(console.title, "Cv[127.0.0.1]");

  // The connect window as last shown, during the one-second pause.
  const std::string target = console.ShownRow(10);
  EXPECT_EQ(target[11], '\xB3');
  EXPECT_EQ(Cells(target, 14, 40),
            "connecting to: 127.0.0.1 / port: " + std::to_string(listener.port()) +
                std::string(40 - 33 - std::to_string(listener.port()).size(), ' '));
  const std::string result = console.ShownRow(11);
  EXPECT_EQ(Cells(result, 14, 9), "elapsed: ");
  EXPECT_EQ(Cells(result, 28, 23), "result: connected!     ");

  // Afterwards the screen is as it was, with the marker in the status bar.
  EXPECT_EQ(Cells(ScreenRowText(1), 50, 9), "Connected");
  // Starting at the second row skips row 1, which now shows the Connected marker.
  for (int i = kScreenColumns; i < kScreenColumns * kScreenRows; ++i)
    ASSERT_TRUE(screen.cells[i] == before[i]) << "cell " << i;
}

TEST_F(DialerTest, CallHostShowsAtMost26CharactersOfTheHostAndTheFailure) {
  // A label of 64 characters cannot be put into a DNS question, so the
  // resolver refuses it without asking the network.
  const std::string host = std::string(64, 'x') + ".invalid";
  const ScreenImage before = screen.cells;
  EXPECT_FALSE(dialer.CallHost(ShortString(host)));
  EXPECT_EQ(session.socket, 0);
  EXPECT_TRUE(screen.cells == before);
  // Only 26 characters of the 72-character host are shown. With no port given, 23 is used. The 17
  // + 26 + 11 characters, a blank and the closing byte make the 56 cells checked.
  EXPECT_EQ(Cells(console.ShownRow(10), 12, 56), "\xB3 connecting to: " + std::string(26, 'x') +
                                                     " / port: 23" + std::string(1, ' ') + "\xB3");
  EXPECT_EQ(Cells(console.ShownRow(11), 36, 26), "Unable to resolve hostname");
}

}  // namespace
}  // namespace corvane
