// The socket and telnet layers against a real telnet server: the demo board
// behind inetutils telnetd on 127.0.0.1, started and ended by this test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/screen_telnet_terminal.h"
#include "net/connection.h"
#include "net/sockets.h"
#include "net/telnet.h"
#include "net/telnet_transport.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

constexpr const char* kTelnetd = "/usr/sbin/telnetd";

std::filesystem::path RepositoryRoot() {
  return std::filesystem::path(CORVANE_SOURCE_DIR);
}

// tools/demo_board/serve.py on a free port, ended by its PID.
class BoardServer {
 public:
  BoardServer() {
    std::string serve = (RepositoryRoot() / "tools" / "demo_board" / "serve.py").string();
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", serve.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[64] = {};
    if (lines && fgets(line, sizeof line, lines)) std::sscanf(line, "PORT %d", &port_);
    if (lines) fclose(lines);
  }
  ~BoardServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class TelnetServerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kTelnetd, X_OK) != 0) {
      GTEST_SKIP() << kTelnetd << " is missing (Debian package inetutils-telnetd)";
    }
    ResetSession();
    ResetSettings();
    ResetScreen();
    connection_.AttachTerminal(&terminal_);
    // Terminal mode with the status bar shown: rows 2-25, so 80x24.
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
  }
  void TearDown() override {
    connection_.Close();
    connection_.AttachTerminal(nullptr);
    ResetSession();
  }

  // Runs the main loop's receive path until `wanted` has been displayed or
  // the connection closes; false after 10 seconds without it.
  bool ReceiveUntil(const std::string& wanted) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint8_t buffer[150];
    while (std::chrono::steady_clock::now() < deadline) {
      if (text_.find(wanted) != std::string::npos) return true;
      int received = connection_.Receive(buffer, sizeof buffer);
      if (received == 0) {
        closed_ = true;
        break;
      }
      if (received < 0) {
        usleep(1000);
        continue;
      }
      text_.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(received));
    }
    return text_.find(wanted) != std::string::npos;
  }

  ScreenTelnetTerminal terminal_;
  Connection connection_;
  std::string text_;
  bool closed_ = false;
};

TEST_F(TelnetServerTest, NegotiatesWithTelnetdAndTalksToTheBoard) {
  BoardServer server;
  ASSERT_GT(server.port(), 0) << "serve.py did not report its port";

  ConnectAttempt attempt;
  ASSERT_EQ(ConnectHost(attempt, server.port(), "127.0.0.1"), kConnected);
  connection_.Install(std::make_unique<TelnetTransport>(attempt.socket.exchange(0)));

  ASSERT_TRUE(ReceiveUntil("Your choice:")) << "no greeting; got: " << text_;
  EXPECT_NE(text_.find("Welcome to the Corvane demo board"), std::string::npos);
  // telnetd echoes, so this side must not.
  EXPECT_TRUE(
      dynamic_cast<TelnetTransport&>(connection_.transport()).Session().State().remoteOptions &
      kOptionEcho);
  EXPECT_FALSE(connection_.LocalEchoOn());

  // The terminal type and the window size the layer reported reach the
  // program on the server's pty.
  text_.clear();
  connection_.SendKey('E');
  EXPECT_TRUE(ReceiveUntil("TERM=vt100 ROWS=24 COLS=80")) << text_;

  // Every byte value arrives as data: the bare CRs lose their stuffed NUL
  // and the doubled IAC becomes one 255 again.
  text_.clear();
  connection_.SendKey('b');
  std::string lastRow;
  for (int value = 225; value <= 255; ++value) lastRow.push_back(static_cast<char>(value));
  ASSERT_TRUE(ReceiveUntil(lastRow + "\r\n")) << text_;
  for (int start = 1; start <= 255; start += 32) {
    std::string row;
    for (int value = start; value < start + 32 && value <= 255; ++value) {
      row.push_back(static_cast<char>(value));
    }
    EXPECT_NE(text_.find(row + "\r\n"), std::string::npos) << "row from " << start;
  }

  text_.clear();
  connection_.SendKey('G');
  EXPECT_TRUE(ReceiveUntil("Goodbye!"));
  ReceiveUntil("the close");
  EXPECT_TRUE(closed_) << "the board's hang-up reads as a close";
}

}  // namespace
}  // namespace corvane
