// The SSH transport against a real OpenSSH server of its own (started by
// tests/support/sshd_fixture.py in a temporary directory), and against
// listeners that misbehave.
#include "net/ssh_transport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace corvane {
namespace {

using Seconds = std::chrono::duration<double>;
namespace fs = std::filesystem;

// The fixture script is found from CORVANE_SOURCE_DIR rather than the working directory, so the
// tests run the same wherever the test binary is started.
const std::string kFixture =
    (fs::path(CORVANE_SOURCE_DIR) / "tests" / "support" / "sshd_fixture.py").string();

// Runs the fixture with python3, with its error output merged into standard output, and collects
// every line of the form KEY=value into a map; other lines are ignored and a later repeat of a key
// overwrites the earlier one. If popen fails, the map is empty, and SshServer::Start then reports
// failure because PORT is missing.
std::map<std::string, std::string> RunFixture(const std::string& arguments) {
  std::map<std::string, std::string> values;
  std::string command = "python3 " + kFixture + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The split is at the first '=', so "A=b=c" gives key "A" the value "b=c".
    size_t equals = text.find('=');
    if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  pclose(pipe);
  return values;
}

// One private sshd, listening on 127.0.0.1 and ::1.
class SshServer {
 public:
  explicit SshServer(const std::string& directory) : directory_(directory) {}
  ~SshServer() { Stop(); }
  // After the first successful start the known port is passed back with --port, so a restart
  // listens where clients already point; AChangedHostKeyIsRefusedWithoutAQuestion relies on that.
  // running_ is set only when PORT came back, so Stop sends "stop" only to a server that started.
  bool Start(const std::string& extra = "") {
    std::string arguments = "start --dir " + directory_ + " --address 127.0.0.1 --address ::1 " +
                            extra + (port_ ? " --port " + std::to_string(port_) : "");
    values_ = RunFixture(arguments);
    if (values_.count("SKIP")) skip_ = values_["SKIP"];
    if (!values_.count("PORT")) return false;
    port_ = std::stoi(values_["PORT"]);
    running_ = true;
    return true;
  }
  // Safe to call twice: the second call finds running_ false and does nothing, which lets the
  // destructor call it after an explicit Stop.
  void Stop() {
    if (running_) RunFixture("stop --dir " + directory_);
    running_ = false;
  }
  int port() const { return port_; }
  // Uses at(), which throws if the fixture never reported the value, so these getters belong only
  // after a successful Start.
  std::string fingerprint() const { return values_.at("HOST_FINGERPRINT"); }
  std::string clientDir() const { return values_.at("CLIENT_DIR"); }
  const std::string& skip() const { return skip_; }

 private:
  std::string directory_;
  std::map<std::string, std::string> values_;
  std::string skip_;
  int port_ = 0;
  bool running_ = false;
};

// Counts the entries of /proc/self/fd; the iterator's own handle is among them, but it is counted
// the same way in every reading. Tests compare a count taken before with one taken after to find a
// socket or file left open.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Waits for the attempt to end, answering a host key question with
// `accept`. Tells whether a question came and what it showed.
struct Outcome {
  uint8_t result = 255;
  bool asked = false;
  HostKeyCheck key;
  double seconds = 0;
};

// Polls every 5 ms until the attempt is done or `limit` seconds pass. On a time-out it still
// returns whatever result the attempt holds, with the elapsed time, so callers check both.
Outcome Finish(const std::shared_ptr<SshAttempt>& attempt, bool accept, double limit = 30) {
  Outcome outcome;
  auto start = std::chrono::steady_clock::now();
  while (!attempt->done) {
    // outcome.asked makes sure the question is answered once, even if hostKeyQuestion stays set
    // while the worker acts on the answer.
    if (attempt->hostKeyQuestion && !outcome.asked) {
      outcome.asked = true;
      outcome.key = attempt->HostKey();
      attempt->AnswerHostKey(accept);
    }
    if (Seconds(std::chrono::steady_clock::now() - start).count() > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  outcome.result = attempt->result;
  return outcome;
}

// Everything received until `needle` shows up, the peer closes or the time
// is up.
std::string ReadUntil(Transport& transport, const std::string& needle, double limit = 10) {
  // The needle is searched in all text gathered so far, so it is found even when it arrives split
  // over two reads. A Receive of 0 means the peer closed; a negative one means nothing yet, and
  // the loop sleeps 10 ms.
  std::string text;
  auto start = std::chrono::steady_clock::now();
  uint8_t buffer[150];
  while (text.find(needle) == std::string::npos &&
         Seconds(std::chrono::steady_clock::now() - start).count() < limit) {
    int received = transport.Receive(buffer, sizeof buffer);
    if (received == 0) break;
    if (received > 0) {
      text.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(received));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return text;
}

class SshTransportTest : public testing::Test {
 protected:
  // Removing SSH_AUTH_SOCK keeps a running agent from offering its keys. One server serves the
  // whole suite, in a directory named after the process id; whether it started is checked per test
  // in SetUp, not here.
  static void SetUpTestSuite() {
    // Neither the machine's agent nor its keys take part.
    unsetenv("SSH_AUTH_SOCK");
    directory_ =
        new fs::path(fs::temp_directory_path() / ("corvane-ssh-test-" + std::to_string(getpid())));
    fs::create_directories(*directory_);
    server_ = new SshServer(directory_->string());
    server_->Start();
  }
  // The server is deleted first, which stops sshd, and only then is its directory removed.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    fs::remove_all(*directory_);
    delete directory_;
  }
  // Removing known_hosts before each test means every test begins with the server's key unknown.
  void SetUp() override {
    if (!server_->skip().empty()) GTEST_SKIP() << server_->skip();
    ASSERT_NE(server_->port(), 0) << "sshd did not start; see " << directory_->string();
    fs::remove(KnownHosts());
  }

  static std::string KnownHosts() { return (*directory_ / "known_hosts").string(); }

  // Every field the transport reads is filled from the shared server, and the global known-hosts
  // path points at a file in the test directory that this code never creates.
  SshTarget Target(const char* host) const {
    SshTarget target;
    target.host = host;
    target.port = server_->port();
    target.user = LocalUserName();
    target.terminalType = "ansi";
    target.columns = 80;
    target.rows = 24;
    target.sshDirectory = server_->clientDir();
    target.knownHostsFile = KnownHosts();
    target.globalKnownHostsFile = (*directory_ / "no_global_known_hosts").string();
    return target;
  }

  static fs::path* directory_;
  static SshServer* server_;
};

fs::path* SshTransportTest::directory_ = nullptr;
SshServer* SshTransportTest::server_ = nullptr;

// For each address family, the first attempt is asked about the unknown key and accepts it. The
// second refuses any question, so it connects only if the key was recorded. The descriptor count
// after both families shows no handle was left open.
TEST_F(SshTransportTest, KeyLoginAsksForTheUnknownKeyOnceThenRunsTheBoard) {
  int descriptors = OpenDescriptors();
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    Outcome first = Finish(StartSshAttempt(Target(host)), true);
    ASSERT_EQ(first.result, kConnected);
    ASSERT_TRUE(first.asked);
    EXPECT_EQ(first.key.status, HostKeyStatus::kUnknown);
    EXPECT_EQ(first.key.fingerprint.str(), server_->fingerprint());
    EXPECT_EQ(first.key.keyType.str(), "ssh-ed25519");

    // Accepted once, known from then on.
    std::shared_ptr<SshAttempt> attempt = StartSshAttempt(Target(host));
    Outcome second = Finish(attempt, false);
    ASSERT_EQ(second.result, kConnected);
    EXPECT_FALSE(second.asked);
    EXPECT_EQ(attempt->Status().view(), "authenticating");

    std::unique_ptr<Transport> transport = attempt->TakeTransport();
    ASSERT_TRUE(transport);
    EXPECT_FALSE(transport->SpeaksTelnet());
    EXPECT_GT(transport->PollDescriptor(), 0);
    EXPECT_NE(ReadUntil(*transport, "\x1b[").find("\x1b["), std::string::npos);  // the greeting

    ASSERT_TRUE(transport->Send("E"));
    EXPECT_NE(ReadUntil(*transport, "COLS=80").find("TERM=ansi ROWS=24 COLS=80"),
              std::string::npos);
    // After the resize, "e" asks the board for its view again, so seeing ROWS=25 shows the new
    // size reached the server.
    transport->Resize(80, 25);
    ASSERT_TRUE(transport->Send("e"));
    EXPECT_NE(ReadUntil(*transport, "COLS=80").find("TERM=ansi ROWS=25 COLS=80"),
              std::string::npos);
    transport->SendBreak();  // the board ignores it; it must not upset the session

    // "G" says goodbye and hangs up: the close arrives as 0.
    ASSERT_TRUE(transport->Send("G"));
    // The needle never arrives, so this drains the goodbye until the close or the 10 seconds; the
    // loop below then waits for Receive to give 0.
    ReadUntil(*transport, "\x01never", 10);
    uint8_t buffer[16];
    int received = -1;
    for (int i = 0; i < 500 && received != 0; ++i) {
      received = transport->Receive(buffer, sizeof buffer);
      if (received < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(transport->DataWaiting());
    transport->Close();
    // Send on a closed transport fails instead of writing.
    EXPECT_FALSE(transport->Send("x"));
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Refusing must leave no open handle and no ed25519 line in known_hosts; a missing file reads as
// empty and passes too.
TEST_F(SshTransportTest, RefusingTheUnknownKeyRemembersNothing) {
  int descriptors = OpenDescriptors();
  Outcome outcome = Finish(StartSshAttempt(Target("127.0.0.1")), false);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_TRUE(outcome.asked);
  EXPECT_EQ(outcome.result, kSshHostKeyRejected);
  EXPECT_STREQ(SshResultText(outcome.result), "Host key not accepted");
  std::ifstream file(KnownHosts());
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content.find("ssh-ed25519"), std::string::npos);
}

// Waits up to 10 seconds for the question, then cancels without answering it. Finish only gets 1
// second, so a cancel that did not end the attempt promptly shows up as not done.
TEST_F(SshTransportTest, CancelWhileTheQuestionIsOpenEndsTheAttempt) {
  std::shared_ptr<SshAttempt> attempt = StartSshAttempt(Target("127.0.0.1"));
  for (int i = 0; i < 1000 && !attempt->hostKeyQuestion && !attempt->done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(attempt->hostKeyQuestion);
  CancelSshAttempt(*attempt);
  Outcome outcome = Finish(attempt, true, 1);
  EXPECT_TRUE(attempt->done);
  EXPECT_EQ(outcome.result, kCannotConnect);
  EXPECT_FALSE(attempt->TakeTransport());
}

TEST_F(SshTransportTest, CredentialsTheServerRefusesEndInAuthenticationFailed) {
  // A second server in its own subdirectory, started with --passwords.
  SshServer passwords((*directory_ / "passwords").string());
  ASSERT_TRUE(passwords.Start("--passwords"));
  struct Case {
    const char* why;
    const char* password;
    bool withKey;
  } cases[] = {
      {"a wrong password", "not-the-password", true},
      {"no password and no key the server knows", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SshTarget target = Target("127.0.0.1");
    target.port = passwords.port();
    target.password = c.password;
    // A directory that nothing creates, so the client has no key to offer.
    if (!c.withKey) target.sshDirectory = (*directory_ / "no-keys").string();
    Outcome outcome = Finish(StartSshAttempt(target), true);
    EXPECT_EQ(outcome.result, kSshAuthFailed);
    EXPECT_STREQ(SshResultText(outcome.result), "Authentication failed");
  }
}

// The first connection accepts and records the key. The restart keeps the port (see Start) but
// brings a new host key, so the recorded entry no longer matches and the attempt is refused
// without asking.
TEST_F(SshTransportTest, AChangedHostKeyIsRefusedWithoutAQuestion) {
  SshServer server((*directory_ / "changing").string());
  ASSERT_TRUE(server.Start());
  SshTarget target = Target("127.0.0.1");
  target.port = server.port();
  target.sshDirectory = server.clientDir();
  ASSERT_EQ(Finish(StartSshAttempt(target), true).result, kConnected);

  server.Stop();
  ASSERT_TRUE(server.Start("--new-host-key"));
  ASSERT_EQ(server.port(), target.port);
  Outcome outcome = Finish(StartSshAttempt(target), true);
  EXPECT_FALSE(outcome.asked);
  EXPECT_EQ(outcome.result, kSshHostKeyChanged);
  EXPECT_STREQ(SshResultText(outcome.result), "Host key changed!");
}

// A listener on 127.0.0.1 that accepts, sends its greeting (if any), and
// then closes at once or stays, saying nothing more (while noting whether the
// client has said something: its banner, once the key exchange began).
class BadServer {
 public:
  enum Mode { kCloses, kStays };
  // The address is zeroed, so binding asks for port 0 and the kernel picks a free port, which
  // getsockname then reads back. The thread serves exactly one connection.
  explicit BadServer(Mode mode, std::string greeting = "")
      : mode_(mode), greeting_(std::move(greeting)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] {
      int peer = accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      // The "(void)!" form discards write's result without a compiler warning.
      if (!greeting_.empty()) (void)!write(peer, greeting_.data(), greeting_.size());
      if (mode_ == kCloses) {
        close(peer);
        return;
      }
      char byte;
      while (!stop_) {
        pollfd entry{peer, POLLIN, 0};
        // MSG_PEEK leaves the byte unread; heard_ only records that the client sent something. The
        // 10 ms poll time-out means stop_ is checked at least that often.
        if (poll(&entry, 1, 10) > 0 && recv(peer, &byte, 1, MSG_PEEK) > 0) heard_ = true;
        if (heard_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(peer);
    });
  }
  // Shutting down the listening socket wakes an accept that is still blocked because no client
  // came, so join cannot hang; it has to happen before join.
  ~BadServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  bool heard() const { return heard_; }

 private:
  Mode mode_;
  std::string greeting_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  std::thread thread_;
};

// The descriptor count is taken outside the server's scope, so both the attempt's socket and the
// server's own sockets must be closed by the end of each case. atMost bounds how long each case
// may take.
TEST(SshAttemptFailures, EachEndsWithItsResultAndLeavesNoSocketOpen) {
  // A telnet server's first words: IAC DO TERMINAL-TYPE, IAC WILL ECHO.
  const std::string telnet = "\xff\xfd\x18\xff\xfb\x01";
  struct Case {
    const char* why;
    BadServer::Mode mode;
    std::string greeting;
    uint32_t limit;
    uint8_t result;
    double atMost;
  } cases[] = {
      {"closes during the key exchange", BadServer::kCloses, "", 2, kSshFailed, 3},
      {"never answers", BadServer::kStays, "", 2, kTimedOut, 4},
      // Known at once, long before the limit.
      {"is a telnet server", BadServer::kStays, telnet, 20, kSshNotSsh, 1.5},
      // Text without an "SSH-" line: known once the first look is over.
      {"answers with a web server's line", BadServer::kCloses, "HTTP/1.0 400 Nope\r\n\r\n", 2,
       kSshNotSsh, 3},
      {"shows a board's screen and waits", BadServer::kStays, "Welcome!\r\nName: ", 2, kSshNotSsh,
       3},
      // Lines before the banner are allowed; this server then goes quiet in
      // the key exchange, so the attempt times out instead.
      {"sends a notice before its banner", BadServer::kStays, "Notice\r\nSSH-2.0-Quiet\r\n", 2,
       kTimedOut, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int descriptors = OpenDescriptors();
    {
      BadServer server(c.mode, c.greeting);
      SshTarget target;
      target.host = "127.0.0.1";
      target.port = server.port();
      target.user = "nobody";
      target.limitSeconds = c.limit;
      // A known-hosts path that cannot exist; Finish refuses any question, and none is expected.
      target.knownHostsFile = "/nonexistent/known_hosts";
      Outcome outcome = Finish(StartSshAttempt(target), false);
      EXPECT_EQ(outcome.result, c.result);
      EXPECT_LT(outcome.seconds, c.atMost);
      EXPECT_FALSE(outcome.asked);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
  EXPECT_STREQ(SshResultText(kSshNotSsh), "Not an SSH server");
}

// A first byte of 0xff is judged telnet at once. "SSH-" counts only at the start of a line and
// only in upper case. Until then the verdict stays undecided, even for a complete text line.
TEST(JudgeFirstWords, TelnetAndTextAreNotSshAnSshLineIs) {
  struct Case {
    std::string bytes;
    FirstWords verdict;
  } cases[] = {
      {"", FirstWords::kUndecided},
      {"\xff", FirstWords::kNotSsh},
      {"\xff\xfd\x18", FirstWords::kNotSsh},
      {"SS", FirstWords::kUndecided},
      {"SSH-2.0-OpenSSH_9.2", FirstWords::kSsh},
      {"Notice\r\nSSH-2.0-x\r\n", FirstWords::kSsh},
      {"Notice\r\nSS", FirstWords::kUndecided},
      {"Welcome to the board\r\nName: ", FirstWords::kUndecided},
      {"ssh-2.0-x\r\n", FirstWords::kUndecided},
      {"xSSH-2.0\r\n", FirstWords::kUndecided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(JudgeFirstWords(c.bytes), c.verdict);
  }
}

// Cancels only once the server has heard the client's banner, so the attempt is inside the key
// exchange. It must then end within 0.5 seconds with kCannotConnect.
TEST(SshAttemptFailures, CancelDuringTheKeyExchangeEndsAtOnce) {
  int descriptors = OpenDescriptors();
  {
    BadServer server(BadServer::kStays);
    SshTarget target;
    target.host = "127.0.0.1";
    target.port = server.port();
    target.user = "nobody";
    std::shared_ptr<SshAttempt> attempt = StartSshAttempt(target);
    // In the key exchange: the client has sent its banner and waits for the
    // server's, which never comes.
    auto start = std::chrono::steady_clock::now();
    while (!server.heard() && Seconds(std::chrono::steady_clock::now() - start).count() < 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server.heard());
    EXPECT_EQ(attempt->Status().view(), "connecting");
    ASSERT_FALSE(attempt->done);
    CancelSshAttempt(*attempt);
    Outcome outcome = Finish(attempt, false, 2);
    EXPECT_TRUE(attempt->done);
    EXPECT_LT(outcome.seconds, 0.5);
    EXPECT_EQ(outcome.result, kCannotConnect);
  }
  // Nothing left open: neither the session's socket nor the second handle
  // the cancel shut it down through.
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Failures before SSH starts keep the socket layer's results, and SshResultText has no text for
// them, giving nullptr.
TEST(SshAttemptFailures, TheTcpResultsStayTheSocketLayers) {
  SshTarget target;
  target.user = "nobody";
  target.host = ShortString(std::string(64, 'x') + ".invalid");
  EXPECT_EQ(Finish(StartSshAttempt(target), false).result, kUnresolvable);

  // Binding without listening reserves a port on ::1 that refuses connections, giving kRefused
  // without any timing dependence.
  int bound = ::socket(AF_INET6, SOCK_STREAM, 0);  // bound, never listening
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length);
  target.host = "::1";
  target.port = ntohs(address.sin6_port);
  EXPECT_EQ(Finish(StartSshAttempt(target), false).result, kRefused);
  close(bound);
  EXPECT_EQ(SshResultText(kRefused), nullptr);
}

// A user in the host text wins, then the given login name, and an empty login name falls back to
// the local user.
TEST(SshUserName, HostTextThenLoginNameThenLocalUser) {
  EXPECT_EQ(SshUserName(ParseHostText("ssh://sysop@bbs"), "caller").view(), "sysop");
  EXPECT_EQ(SshUserName(ParseHostText("ssh://bbs"), "caller").view(), "caller");
  EXPECT_EQ(SshUserName(ParseHostText("ssh://bbs"), "").view(), LocalUserName().view());
  EXPECT_FALSE(LocalUserName().empty());
}

}  // namespace
}  // namespace corvane
