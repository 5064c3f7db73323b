// The end of a connection: the dated notice, a clean terminal, the socket
// closed, the title and the "Connected" marker back to offline.
#include "app/session_end.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/session_capture.h"
#include "net/connection.h"
#include "net/telnet.h"
#include "net/telnet_transport.h"
#include "platform/whole_file.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

// Each case calls Connect for a fresh screen, settings, session and socket pair, and the test
// closes fds_[1], the pair's far end, itself.
class SessionEndTest : public testing::Test {
 protected:
  // Declared ahead of capture_, which is built with a reference to this terminal's statusBar.
  Terminal terminal_;

  void SetUp() override { InstallConsole(&console_); }
  void TearDown() override { InstallConsole(nullptr); }

  // A fresh connected session on a socket pair.
  void Connect() {
    ResetScreen();
    ResetSettings();
    ResetSession();
    terminal_.emulator.ResetEmulator();
    terminal_.statusBar.ShowStatusBar(true);
    // fds_[0] goes to the transport that EndSession should close; fds_[1] stays with the test so
    // it can see that close.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    connection_.Install(std::make_unique<TelnetTransport>(fds_[0]));
    session.dialHost = "bbs";
    session.dialPort = 23;
    session.connectedHost = "bbs";
    ShowConnectedMarker(true);
  }

  int fds_[2];
  FakeClock clock_;
  RecordingConsole console_;
  SessionCapture capture_{clock_, terminal_.statusBar};
  Connection connection_;
};

TEST_F(SessionEndTest, NoticeNamesHostPortAndTime) {
  // The notice uses a 12-hour clock: 21:05 reads "9:05 pm", hour 0 reads as 12 am and hour 12 as
  // 12 pm.
  const struct {
    int hour, minute;
    const char* time;
  } cases[] = {{21, 5, "9:05 pm"}, {0, 30, "12:30 am"}, {12, 0, "12:00 pm"}};
  for (const auto& c : cases) {
    Connect();
    clock_.SetLocal({2026, 12, 13, 0, c.hour, c.minute, 0, 0});
    // The board left colours, a narrowed region and a half-read sequence.
    terminal_.emulator.Emulate("\x1b[1;31;44m\x1b[5;10r\x1b[6;1Hboard text\x1b[");
    // EndSession has to drop the unfinished "\x1b[" the board left. Otherwise the notice's first
    // letters would be taken into that sequence and the prefix check would fail.
    EndSession(terminal_, connection_, capture_, clock_);
    std::string expected = std::string("Connection Closed to bbs/23 @ ") + c.time;
    EXPECT_EQ(ScreenRowText(8).substr(0, expected.size()), expected);
    EXPECT_EQ(ScreenAttrAt(1, 8), 7);           // colours reset first
    EXPECT_EQ(screen.cursorRow, 9);             // and a line end after it
    EXPECT_EQ(screen.OutputWindow.bottom, 25);  // the region is gone
    EXPECT_EQ(session.socket, 0);
    EXPECT_TRUE(session.connectedHost.empty());
    EXPECT_EQ(console_.title, "Corvane!");
    // Columns 49 to 57 of row 1, where ShowConnectedMarker drew, must be blank again.
    EXPECT_EQ(ScreenRowText(1).substr(49, 9), std::string(9, ' '));
    char byte;
    // recv returns 0 for end of stream, which the far end sees only once the transport's
    // descriptor is closed.
    EXPECT_EQ(recv(fds_[1], &byte, 1, 0), 0) << "our end of the connection is closed";
    close(fds_[1]);
  }
}

TEST_F(SessionEndTest, ARunningCaptureEndsWithTheSessionAndKeepsItsBytes) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvane-end-capture-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  Connect();
  // Set after Connect, because its ResetSettings would clear it; the capture is expected to create
  // this folder.
  settings.downloadPath = ShortString(folder.string());
  clock_.SetLocal({2026, 12, 13, 0, 22, 15, 0, 0});
  capture_.Toggle();
  ASSERT_TRUE(capture_.Running());
  capture_.Received("the last words");
  EndSession(terminal_, connection_, capture_, clock_);
  EXPECT_FALSE(capture_.Running());
  EXPECT_EQ(ScreenRowText(1).substr(59, 7), std::string(7, ' '));
  std::string bytes;
  // The fake clock has not moved since the Toggle, so these bytes can reach the file only through
  // the end of the session.
  EXPECT_EQ(ReadWholeFile((folder / "bbs-2026-12-13-2215.ans").string(), bytes), 0);
  EXPECT_EQ(bytes, "the last words");
  close(fds_[1]);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace corvane
