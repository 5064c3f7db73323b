// Alt-S, the grab saved under a typed name: an existing file is replaced
// only on Yes, and the message says where the text went.
#include "app/terminal_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "screen/backscroll.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Runs SaveGrabPrompt with a fresh temporary directory as the working directory, so relative names
// typed at the prompt land there and are deleted with it. Keys come from ScriptedKeys, and
// everything shown is captured by the recording console.
class SaveGrabPromptTest : public testing::Test {
 protected:
  Terminal terminal_;

  void SetUp() override {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    terminal_.grab.ResetGrab();
    InstallConsole(&console_);
    // Once the scripted keys run out, every read returns Esc, so a prompt that asks more than a
    // case typed is closed instead of blocking the test.
    keys_.ReplyWhenEmpty(27);
    char pattern[] = "/tmp/corvane-grabsave-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // The previous working directory is restored before the temporary one is removed beneath it.
    EXPECT_EQ(chdir(previous_), 0);
    fs::remove_all(dir_);
    InstallConsole(nullptr);
    terminal_.grab.ResetGrab();
  }

  // Two rows of the screen grabbed: "first" and "second".
  void GrabTwoRows() {
    WriteText("first\r\nsecond");
    terminal_.grab.GrabSelection() = GrabRect{1, 2, 10, 2};
    // Enter confirms the selection so that GrabText copies it; the saved file ends each grabbed
    // row with CR LF.
    keys_.Push(13);
    terminal_.grab.GrabText();
  }
  std::string Read(const std::string& name) const {
    std::string bytes;
    ReadWholeFile(dir_ + "/" + name, bytes);
    return bytes;
  }

  FakeClock clock_;
  ShownTextConsole console_;
  ScriptedKeys keys_;
  std::string dir_;
  char previous_[PATH_MAX] = {};
};

// Each round rewrites grab.txt so the replace question is asked every time. Only y overwrites the
// file: Enter takes the preselected No, and Esc also keeps the file. No typed key may be left
// unread.
TEST_F(SaveGrabPromptTest, AnExistingFileIsReplacedOnlyOnYes) {
  struct Case {
    const char* name;
    const char* answer;
    bool replaced;
  } cases[] = {
      {"N", "n", false},
      {"Enter takes the preselected No", "\r", false},
      {"Esc", "\x1b", false},
      {"Y", "y", true},
  };
  GrabTwoRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.shown.clear();
    ReplaceFileWhole(dir_ + "/grab.txt", "keep me");
    keys_.Type("grab.txt\r");
    keys_.Type(c.answer);
    SaveGrabPrompt(terminal_.grab);
    EXPECT_EQ(Read("grab.txt"), c.replaced ? "first\r\nsecond\r\n" : "keep me");
    EXPECT_NE(console_.shown.find("File exists! Replace it"), std::string::npos);
    EXPECT_EQ(console_.shown.find("Saved 2 lines to") != std::string::npos, c.replaced);
    EXPECT_EQ(keys_.Remaining(), 0u);
  }
}

TEST_F(SaveGrabPromptTest, TheMessageNamesTheFolderAndTheLineCount) {
  GrabTwoRows();
  keys_.Type("new.txt\r");
  SaveGrabPrompt(terminal_.grab);
  EXPECT_EQ(Read("new.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(console_.shown.find("File exists"), std::string::npos);  // nothing to ask
  EXPECT_NE(console_.shown.find("Saved 2 lines to " + dir_ + "/new.txt"), std::string::npos)
      << console_.shown;
}

TEST_F(SaveGrabPromptTest, WhatCannotBeSavedIsSaid) {
  struct Case {
    const char* name;
    bool grab;
    const char* typed;
    const char* message;  // nullptr: no message at all
  } cases[] = {
      {"nothing grabbed", false, "grab.txt\r", "Nothing grabbed yet"},
      {"Esc", true, "\x1b", nullptr},
      {"a folder", true, "folder\r", "Could not save folder: Is a directory"},
      {"no such folder", true, "missing/grab.txt\r",
       "Could not save grab.txt: No such file or directory"},
  };
  fs::create_directory(dir_ + "/folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.grab.ResetGrab();
    if (c.grab) GrabTwoRows();
    console_.shown.clear();
    keys_.Type(c.typed);
    SaveGrabPrompt(terminal_.grab);
    if (c.message != nullptr) {
      EXPECT_NE(console_.shown.find(c.message), std::string::npos);
    }
    // Whatever went wrong, nothing reports Saved, no grab.txt appears and the folder survives.
    // readsPastEnd of 0 shows the prompt asked for no key beyond those typed.
    EXPECT_EQ(console_.shown.find("Saved"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/grab.txt"));
    EXPECT_TRUE(fs::is_directory(dir_ + "/folder"));
    EXPECT_EQ(keys_.readsPastEnd, 0);
  }
}

}  // namespace
}  // namespace corvane
