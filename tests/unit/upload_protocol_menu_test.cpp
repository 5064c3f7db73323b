// The protocol question before an upload: its letters choose, and a key
// without a character is never taken for the letter of its scan code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/connection.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "transfer/run_transfer.h"
#include "transfer/upload_prompt.h"

namespace corvane {
namespace {

class UploadProtocolMenuTest : public testing::Test {
 protected:
  Terminal terminal_;

  // The terminal starts on row 2 with the window spanning rows 2 to 25, and the console records
  // every text shown.
  void SetUp() override {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    InstallConsole(&console_);
  }
  void TearDown() override { InstallConsole(nullptr); }

  FakeClock clock_;
  ShownTextConsole console_;
};

TEST_F(UploadProtocolMenuTest, OnlyTheLettersChooseAProtocol) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;  // Esc follows, for whichever prompt is up
    bool fileAsked;
  } cases[] = {
      {"a", {'a'}, true},
      {"Z", {'Z'}, true},
      {"Right, Enter", {0, 77, 13}, true},
      {"F7, the scan code of A", {0, 65}, false},
      {"Shift-F7, the scan code of Z", {0, 90}, false},
      {"Ctrl-F4, the scan code of a", {0, 97}, false},
      {"Alt-3, the scan code of z", {0, 122}, false},
      {"Alt-Enter and Alt-], near Enter and Esc", {0, 28, 0, 27, 0, 13}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.shown.clear();
    ScriptedKeys keys;
    for (uint8_t key : c.keys) keys.Push(key);
    // Esc leaves whichever prompt is up, so every case ends.
    keys.Push(27);
    Connection connection;
    TransferRunner transfers(connection);
    UploadPrompt(terminal_.emulator, transfers, false);
    EXPECT_NE(console_.shown.find("pick an upload protocol!"), std::string::npos);
    // Only a letter, or Right then Enter, reaches the file prompt.
    EXPECT_EQ(console_.shown.find("File To Upload") != std::string::npos, c.fileAsked);
    // Both counts being zero proves each 0 took its scan code with it, and that no read waited
    // past the script.
    EXPECT_EQ(keys.Remaining(), 0u);
    EXPECT_EQ(keys.readsPastEnd, 0);
  }
}

}  // namespace
}  // namespace corvane
