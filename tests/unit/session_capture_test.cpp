// Session capture: the file's name, its bytes, the status-bar marker, and
// the failures that must end it with a message.
#include "app/session_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

// Per these cases, letters, digits, dots and hyphens are kept and other characters become
// underscores, including a leading dot, colons, slashes, blanks and the escape byte. An empty host
// becomes "session", and hour 22 with minute 5 gives the "-2205" part.
TEST(CaptureFileNameTest, HostAndLocalTimeMadeSafeForAFileName) {
  const LocalTime time{2026, 12, 13, 0, 22, 5, 0, 0};
  struct Case {
    const char* host;
    const char* name;
  } cases[] = {
      {"bbs.example.org", "bbs.example.org-2026-12-13-2205.ans"},
      {"::1", "__1-2026-12-13-2205.ans"},
      {"../etc/passwd", "_._etc_passwd-2026-12-13-2205.ans"},
      {"host with spaces\x1b", "host_with_spaces_-2026-12-13-2205.ans"},
      {"", "session-2026-12-13-2205.ans"},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptureFileName(c.host, time).str(), c.name) << c.host;
}

class SessionCaptureTest : public testing::Test {
 protected:
  // Declared ahead of capture_ because members are built in declaration order, and capture_ takes
  // a reference to this terminal's statusBar.
  Terminal terminal_;

  void SetUp() override {
    ResetScreen();
    // TerminalTop 2 is the value the settings file's "on" gives the status bar, which leaves row 1
    // for the bar that MarkerShown reads.
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    InstallConsole(&console_);
    keys_.ReplyWhenEmpty(27);
    // Hour 22 and minute 15 make the "-2215" in Path()'s file name.
    clock_.SetLocal({2026, 12, 13, 0, 22, 15, 0, 0});
    // The process id keeps parallel runs apart, and removing the folder first drops leftovers. The
    // downloads folder inside it is not made here, so the capture is expected to create it.
    folder_ =
        std::filesystem::temp_directory_path() / ("corvane-capture-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    // settings is shared global state, so TearDown restores the path for the tests that follow.
    savedPath_ = settings.downloadPath;
    settings.downloadPath = ShortString((folder_ / "downloads").string());
    session.socket = 42;  // any connection will do: capture never reads it
    session.dialHost = "bbs.example.org";
  }
  void TearDown() override {
    // Ends any capture a test left running before its folder is removed below.
    capture_.EndQuietly();
    session.socket = 0;
    settings.downloadPath = savedPath_;
    std::filesystem::remove_all(folder_);
    InstallConsole(nullptr);
  }
  std::string Captured() {
    std::string bytes;
    ReadWholeFile(Path(), bytes);
    return bytes;
  }
  std::string Path() {
    return (folder_ / "downloads" / "bbs.example.org-2026-12-13-2215.ans").string();
  }
  // The marker is expected in columns 59 to 65 of row 1, counted from 0.
  bool MarkerShown() { return ScreenRowText(1).substr(59, 7) == "Capture"; }
  // Cells are stored row by row, kScreenColumns to a row, with rows counted from 1; only each
  // cell's character is kept.
  static std::string ScreenRowText(int row) {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column)
      text.push_back(
          static_cast<char>(screen.cells[(row - 1) * kScreenColumns + column].character));
    return text;
  }

  FakeClock clock_;
  ShownTextConsole console_;
  SessionCapture capture_{clock_, terminal_.statusBar};
  ScriptedKeys keys_;
  std::filesystem::path folder_;
  ShortString savedPath_;
};

TEST_F(SessionCaptureTest, AltWStartsAndEndsAppendingTheBoardBytesAsGiven) {
  capture_.Toggle();
  ASSERT_TRUE(capture_.Running());
  EXPECT_TRUE(MarkerShown());
  EXPECT_NE(console_.shown.find("Capturing to bbs.example.org-2026-12-13-2215.ans"),
            std::string::npos);
  capture_.Received("\x1b[2J\x1b[1;33mWelcome\r\n");
  // The explicit length of 14 keeps the NUL byte, where a plain C string would end.
  capture_.Received(std::string("\xff\x00\x18 every byte", 14));
  // Gathered, not written at once; out after a second or at the end.
  EXPECT_EQ(Captured(), "");
  // Nothing has been written yet. The next Received, one second after the first, writes all three
  // pieces: 20 bytes of greeting, 14 raw bytes and 5 of "bye\r\n" make the 39.
  clock_.Advance(1000);
  capture_.Received("bye\r\n");
  EXPECT_EQ(Captured(),
            std::string("\x1b[2J\x1b[1;33mWelcome\r\n\xff\x00\x18 every bytebye\r\n", 39));
  // "after" is held back until the Toggle that ends the capture writes it out.
  capture_.Received("after");
  capture_.Toggle();
  EXPECT_FALSE(capture_.Running());
  EXPECT_FALSE(MarkerShown());
  EXPECT_TRUE(Captured().ends_with("bye\r\nafter"));

  // A second capture in the same minute adds to the file, mode 0600.
  capture_.Toggle();
  // The clock is still in the same minute, so the name is the same and the file is expected to
  // grow rather than be replaced.
  capture_.Received("+more");
  capture_.End();
  EXPECT_TRUE(Captured().ends_with("bye\r\nafter+more"));
  struct stat info {};
  ASSERT_EQ(stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SessionCaptureTest, TheMarkerComesBackWithTheStatusBar) {
  capture_.Toggle();
  // Hiding and showing the bar redraws row 1, so the marker has to be painted again from the
  // capture's running state.
  terminal_.statusBar.ShowStatusBar(false);
  EXPECT_FALSE(MarkerShown());
  terminal_.statusBar.ShowStatusBar(true);
  EXPECT_TRUE(MarkerShown());
  capture_.End();
  EXPECT_FALSE(MarkerShown());
}

TEST_F(SessionCaptureTest, AFailedWriteStopsTheCaptureWithAMessage) {
  struct Case {
    const char* what;
    const char* message;
  } cases[] = {
      {"full disk", "Capture stopped: File too large"},
      {"removed folder", "Capture stopped: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console_.shown.clear();
    capture_.Toggle();
    ASSERT_TRUE(capture_.Running());
    const std::string block(40 * 1024, 'x');  // more than is ever kept back
    if (std::string(c.what) == "full disk") {
      // The limit lives only in this branch, so it is lifted before the next case. The expected
      // text is the system's message for a write past the size limit.
      FileSizeLimit limit(1000);
      ASSERT_TRUE(limit.Active());
      capture_.Received(block);
    } else {
      // The whole folder vanishes under the running capture, so the forced write is expected to
      // fail with the missing-file text.
      std::filesystem::remove_all(folder_);
      capture_.Received(block);
    }
    EXPECT_FALSE(capture_.Running());
    EXPECT_FALSE(MarkerShown());
    EXPECT_NE(console_.shown.find(c.message), std::string::npos);
    // Data after the stop must simply be taken and dropped.
    capture_.Received("later text is not captured anywhere");
  }
}

TEST_F(SessionCaptureTest, NoCaptureStartsWithoutAConnectionOrAUsableFolder) {
  session.socket = 0;
  capture_.Toggle();
  EXPECT_FALSE(capture_.Running());
  EXPECT_NE(console_.shown.find("Not connected: nothing to capture"), std::string::npos);

  session.socket = 42;
  std::filesystem::create_directories(folder_);
  // A regular file where the downloads folder should be makes creating that folder fail with "Not
  // a directory".
  ReplaceFileWhole((folder_ / "downloads").string(), "a file where the folder goes");
  capture_.Toggle();
  EXPECT_FALSE(capture_.Running());
  EXPECT_NE(console_.shown.find("Cannot capture into the download folder: Not a directory"),
            std::string::npos);
  // Neither refusal may read keys beyond the scripted ones.
  EXPECT_EQ(keys_.readsPastEnd, 0);
}

}  // namespace
}  // namespace corvane
