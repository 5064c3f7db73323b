/*
 * Checks how the settings file is read, built and saved: 23 value lines, then a blank line, a
 * "----" line and a fixed help text. ReadSettingsText and SettingsFileText test the text rules on
 * plain strings. SaveSettings and LoadSettings go through a real corv.cfg in a fresh mkdtemp
 * folder, whose path SetUp installs with SetSettingsFilePath. Settings, session and screen are
 * process-wide, so SetUp resets them, and TearDown clears the path, deletes the folder and resets
 * again. Failure cases install a console that records what is shown and a fake clock, so no
 * message waits in real time.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The 23 value lines of an ordinary file, each of which a case may change.
std::vector<std::string> OrdinaryLines() {
  std::vector<std::string> lines = {"/srv/files", "4", "10", "14", "12", "6", "2", "ATDT^M"};
  lines.resize(17);  // macros 2 to 10 empty
  for (const char* value : {"off", "off", "on", "on", "off", "linux"}) lines.push_back(value);
  return lines;
}

// Every line, the last included, gets the end, so cases that want no final end strip it
// themselves.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Binary mode writes the bytes untranslated; the temporary stream flushes and closes at the end of
// the statement.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class SettingsFileTest : public testing::Test {
 protected:
  Terminal terminal_;

  void SetUp() override {
    char pattern[] = "/tmp/corvane-settings-XXXXXX";
    // mkdtemp fills in the Xs in place, so pattern then holds the new folder's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir / "corv.cfg";
    // Every save and load in these tests goes to this file.
    SetSettingsFilePath(ShortString(file.string()));
    ResetSettings();
    ResetSession();
    ResetScreen();
  }
  void TearDown() override {
    SetSettingsFilePath("");
    fs::remove_all(dir);
    ResetSettings();
    ResetScreen();
  }

  fs::path dir;
  fs::path file;
};

TEST_F(SettingsFileTest, WritesTheThirtyNineLinesExactly) {
  settings.downloadPath = "/home/ann/zip/";
  settings.statusBarBackground = 1;
  settings.helpHintColor = 2;
  settings.clockColor = 3;
  settings.statusColor = 4;
  settings.vt100NormalColor = 255;
  settings.vt100IntenseColor = 0;
  settings.fkeyMacros[0] = "ann^M";
  settings.fkeyMacros[9] = "^P^M";
  screen.TerminalTop = 1;
  settings.breakChecking = true;
  settings.binaryMode = false;
  settings.hidePasswords = true;
  settings.vt100FunctionKeys = false;
  settings.defaultEmulation = "ANSI";

  const std::string expected =
      "/home/ann/zip/\r\n"
      "1\r\n2\r\n3\r\n4\r\n255\r\n0\r\n"
      "ann^M\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n^P^M\r\n"
      "off\r\non\r\noff\r\non\r\noff\r\n"
      "ANSI\r\n"
      "\r\n"
      "----\r\n"
      "Line #1  - Download Path\r\n"
      "Line #2  - StatusBar Background Color {  1 thru 7  }\r\n"
      "Line #3  - StatusBar ALT-Z Color      {  1 thru 15 }\r\n"
      "Line #4  - StatusBar TIME Color       {  1 thru 15 }\r\n"
      "Line #5  - StatusBar \"Status\" Color   {  1 thru 15 }\r\n"
      "Line #6  - vt100 \"Normal\" Color       {  1 thru 7  }\r\n"
      "Line #7  - vt100 \"Intense\" Color      {  1 thru 7  }\r\n"
      "Line #8-17 - F-Key Macros\r\n"
      "Line #18 - statusbar (on / off)\r\n"
      "Line #19 - Break Checking (on / off)\r\n"
      "Line #20 - Binary Mode (on / off)\r\n"
      "Line #21 - Hide Passwords in Phonebook (on / off)\r\n"
      "Line #22 - vt100 Function Keys (on / off)\r\n"
      "Line #23 - Default terminal emulation type\r\n";
  EXPECT_EQ(SettingsFileText(), expected);

  SaveSettings();
  EXPECT_EQ(FileBytes(file), expected);
}

TEST_F(SettingsFileTest, ReadingRules) {
  // Each case is an ordinary file with one change, or bytes of its own.
  auto lines = OrdinaryLines;
  // lines holds the function itself, so each call below builds a fresh vector to change;
  // lineNumber counts from 1, as in the help text.
  auto with = [&lines](int lineNumber, const std::string& value) {
    std::vector<std::string> l = lines();
    l[lineNumber - 1] = value;
    return Join(l);
  };
  // 100 characters: the reader keeps 80 and drops the rest of the line rather than carrying it
  // into macro 2.
  const std::string longMacro(100, 'm');
  // 70 characters: the reader keeps 60, then adds the "/", giving 61.
  const std::string longPath(70, 'p');
  struct Case {
    std::string name;
    std::string bytes;
    std::function<void()> check;
  };
  // A colour line must be wholly a number. Leading blanks, a sign and "$" hexadecimal are
  // accepted, trailing text gives 0, and only the low byte is kept, so 300 becomes 300 - 256 = 44
  // and -1 becomes 255.
  const std::vector<Case> cases = {
      {"ordinary file", Join(lines()),
       [] {
         // The reader appends the separator "/srv/files" lacked.
         EXPECT_EQ(settings.downloadPath, "/srv/files/");
         EXPECT_EQ(settings.statusBarBackground, 4);
         EXPECT_EQ(settings.helpHintColor, 10);
         EXPECT_EQ(settings.clockColor, 14);
         EXPECT_EQ(settings.statusColor, 12);
         EXPECT_EQ(settings.vt100NormalColor, 6);
         EXPECT_EQ(settings.vt100IntenseColor, 2);
         EXPECT_EQ(settings.fkeyMacros[0], "ATDT^M");
         EXPECT_EQ(settings.fkeyMacros[9], "");
         EXPECT_EQ(screen.TerminalTop, 1);
         EXPECT_FALSE(settings.breakChecking);
         EXPECT_TRUE(settings.binaryMode);
         EXPECT_TRUE(settings.hidePasswords);
         EXPECT_FALSE(settings.vt100FunctionKeys);
         EXPECT_EQ(settings.defaultEmulation, "linux");
       }},
      {"path already ending in a separator", with(1, "/a/b/"),
       [] { EXPECT_EQ(settings.downloadPath, "/a/b/"); }},
      {"empty path stays empty", with(1, ""), [] { EXPECT_EQ(settings.downloadPath, ""); }},
      {"over-long path keeps 60 and gets its separator", with(1, longPath),
       [&] { EXPECT_EQ(settings.downloadPath, std::string(60, 'p') + "/"); }},
      {"colour 12", with(2, "12"), [] { EXPECT_EQ(settings.statusBarBackground, 12); }},
      {"colour with a trailing blank", with(2, "12 "),
       [] { EXPECT_EQ(settings.statusBarBackground, 0); }},
      {"colour with a word", with(2, "12 blue"),
       [] { EXPECT_EQ(settings.statusBarBackground, 0); }},
      {"colour with leading blanks", with(2, "   12"),
       [] { EXPECT_EQ(settings.statusBarBackground, 12); }},
      {"colour 300 keeps its low byte", with(3, "300"),
       [] { EXPECT_EQ(settings.helpHintColor, 44); }},
      {"negative colour", with(4, "-1"), [] { EXPECT_EQ(settings.clockColor, 255); }},
      {"hexadecimal colour", with(5, "$0E"), [] { EXPECT_EQ(settings.statusColor, 14); }},
      {"signed colour", with(6, "+3"), [] { EXPECT_EQ(settings.vt100NormalColor, 3); }},
      {"empty colour", with(7, ""), [] { EXPECT_EQ(settings.vt100IntenseColor, 0); }},
      {"over-long macro keeps 80", with(8, longMacro),
       [&] {
         EXPECT_EQ(settings.fkeyMacros[0], std::string(80, 'm'));
         EXPECT_EQ(settings.fkeyMacros[1], "");  // the rest of the line went with it
       }},
      {"OFF in capitals with blanks", with(18, "  OFF "), [] { EXPECT_EQ(screen.TerminalTop, 1); }},
      {"unknown word means on", with(18, "of"), [] { EXPECT_EQ(screen.TerminalTop, 2); }},
      {"empty on/off line means on", with(19, ""), [] { EXPECT_TRUE(settings.breakChecking); }},
      {"ANSI kept as written", with(23, "ANSI"),
       [] { EXPECT_EQ(settings.defaultEmulation, "ANSI"); }},
      {"unknown emulation", with(23, "xterm"),
       [] { EXPECT_EQ(settings.defaultEmulation, "vt100"); }},
      {"emulation is not trimmed", with(23, "ansi "),
       [] { EXPECT_EQ(settings.defaultEmulation, "vt100"); }},
      {"lines after 23 are never read",
       Join(lines()) + "\x1a" + std::string(300, 'x') + "\r\nanything\r\n",
       [] { EXPECT_EQ(settings.defaultEmulation, "linux"); }},
      {"only 17 lines: the rest reads as on",
       [&] {
         std::vector<std::string> l = lines();
         l.resize(17);
         return Join(l);
       }(),
       [] {
         EXPECT_EQ(screen.TerminalTop, 2);
         EXPECT_TRUE(settings.breakChecking);
         EXPECT_TRUE(settings.binaryMode);
         EXPECT_TRUE(settings.hidePasswords);
         EXPECT_TRUE(settings.vt100FunctionKeys);
         EXPECT_EQ(settings.defaultEmulation, "vt100");
       }},
      {"empty file", "",
       [] {
         EXPECT_EQ(settings.downloadPath, "");
         EXPECT_EQ(settings.statusBarBackground, 0);
         EXPECT_EQ(settings.defaultEmulation, "vt100");
       }},
      {"carriage returns alone end lines", Join(lines(), "\r"),
       [] {
         EXPECT_EQ(settings.downloadPath, "/srv/files/");
         EXPECT_EQ(settings.helpHintColor, 10);
         EXPECT_EQ(settings.defaultEmulation, "linux");
       }},
      {"a blank line after CR LF is a line of its own", "/a\r\n\n7\r\n",
       [] {
         EXPECT_EQ(settings.downloadPath, "/a/");
         EXPECT_EQ(settings.statusBarBackground, 0);
         EXPECT_EQ(settings.helpHintColor, 7);
       }},
      {"Ctrl-Z ends the file",
       "/a\r\n5\r\n6\x1a"
       "7\r\n8\r\nx\r\n",
       [] {
         EXPECT_EQ(settings.statusBarBackground, 5);
         EXPECT_EQ(settings.helpHintColor, 6);
         EXPECT_EQ(settings.clockColor, 0);
         EXPECT_EQ(settings.fkeyMacros[0], "");
         EXPECT_EQ(screen.TerminalTop, 2);
       }},
      {"Ctrl-Z in the dropped rest of a long line still ends the file",
       std::string(65, 'p') + "\x1a"
                              "\r\n5\r\n",
       [] {
         EXPECT_EQ(settings.downloadPath, std::string(60, 'p') + "/");
         EXPECT_EQ(settings.statusBarBackground, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting before each case keeps one case's values from passing to the next; TerminalTop
    // lives in screen, so it is set on its own.
    ResetSettings();
    screen.TerminalTop = 2;
    ReadSettingsText(c.bytes);
    c.check();
  }
}

TEST_F(SettingsFileTest, LoadReadsTheFileAndResetsTheSessionValues) {
  // A line end split across the reader's blocks, after an over-long line.
  std::vector<std::string> lines = OrdinaryLines();
  lines[0] = std::string(4095, 'p');
  lines[1] = "9";
  std::string bytes = Join(lines);
  ASSERT_EQ(bytes.substr(4095, 2), "\r\n");
  WriteFile(file, bytes);
  // Set to non-empty values so that Load is seen to clear them.
  session.doorwayMode = true;
  session.loginName = "ann";
  session.password = "secret";

  LoadSettings(terminal_.statusBar);
  EXPECT_EQ(SettingsFilePath(), file.string());
  EXPECT_EQ(settings.downloadPath, std::string(60, 'p') + "/");
  EXPECT_EQ(settings.statusBarBackground, 9);
  EXPECT_EQ(settings.fkeyMacros[0], "ATDT^M");
  EXPECT_EQ(screen.TerminalTop, 1);
  EXPECT_FALSE(session.doorwayMode);
  EXPECT_EQ(session.loginName, "");
  EXPECT_EQ(session.password, "");
}

TEST_F(SettingsFileTest, SaveThenLoadKeepsEverythingAndReplacesTheTail) {
  // The trailing notes and the 0644 mode show that a save replaces the whole file and sets its
  // mode even when the file already exists.
  WriteFile(file, Join(OrdinaryLines()) + "my own notes\r\n");
  chmod(file.c_str(), 0644);
  settings.downloadPath =
      ShortString(std::string(60, 'd') + "/");  // the longest path, with its separator
  settings.fkeyMacros[4] = ShortString(std::string(80, 'x'));
  settings.defaultEmulation = "xterm";
  settings.vt100FunctionKeys = true;
  screen.TerminalTop = 2;
  ASSERT_TRUE(SaveSettings());
  // The temporary file took the old one's place: nothing else is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string text = FileBytes(file);
  EXPECT_EQ(text.find("my own notes"), std::string::npos);
  // 44 is the length of the last help line with its CR LF, so the file ends exactly there.
  EXPECT_EQ(text.substr(text.size() - 44), "Line #23 - Default terminal emulation type\r\n");

  // Copied before ResetSettings so the loaded values can be compared with what was saved.
  Settings saved = settings;
  ResetSettings();
  screen.TerminalTop = 1;
  LoadSettings(terminal_.statusBar);
  EXPECT_EQ(settings.downloadPath, saved.downloadPath);
  EXPECT_EQ(settings.fkeyMacros[4], saved.fkeyMacros[4]);
  EXPECT_TRUE(settings.vt100FunctionKeys);
  EXPECT_EQ(screen.TerminalTop, 2);
  EXPECT_EQ(settings.defaultEmulation, "vt100");  // an unknown name is written back as vt100
  SaveSettings();
  EXPECT_NE(FileBytes(file).find("\r\nvt100\r\n\r\n----\r\n"), std::string::npos);
}

// Every way a file's lines may end reads as the file the program writes.
TEST_F(SettingsFileTest, LineEndsReadTheSame) {
  const std::vector<std::string> ordinary = OrdinaryLines();
  ReadSettingsText(Join(ordinary));
  const std::string written = SettingsFileText();
  auto replaced = [&written](const std::string& end) {
    std::string text;
    // written ends in CR LF, so find never returns npos inside the loop; each step takes one line
    // and moves past its two-byte end.
    for (size_t at = 0, next; at < written.size(); at = next + 2) {
      next = written.find("\r\n", at);
      text += written.substr(at, next - at) + end;
    }
    return text;
  };
  auto withoutLastEnd = [](std::string text, size_t endLength) {
    text.resize(text.size() - endLength);
    return text;
  };
  struct Case {
    std::string name;
    std::string bytes;
  };
  // The mixed case ends its first three lines in LF and the rest in CR LF through Join's default.
  const Case cases[] = {
      {"CR LF", written},
      {"LF", replaced("\n")},
      {"CR", replaced("\r")},
      {"CR LF, no end after the last line", withoutLastEnd(written, 2)},
      {"LF, no end after the last line", withoutLastEnd(replaced("\n"), 1)},
      {"only the 23 values, LF, no end after the last", withoutLastEnd(Join(ordinary, "\n"), 1)},
      {"LF and CR LF mixed",
       Join({"/srv/files", "4", "10"}, "\n") + Join({ordinary.begin() + 3, ordinary.end()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettings();
    screen.TerminalTop = 2;
    ReadSettingsText(c.bytes);
    // Reading stops after 23 values, so the help tail never changes the result, whatever its line
    // ends.
    EXPECT_EQ(SettingsFileText(), written);
  }

  // And through the file: a hand-written file with LF ends, loaded and saved
  // again, comes back as the program's own CR LF file.
  WriteFile(file, replaced("\n"));
  ResetSettings();
  LoadSettings(terminal_.statusBar);
  EXPECT_EQ(settings.downloadPath, "/srv/files/");
  EXPECT_EQ(settings.defaultEmulation, "linux");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(FileBytes(file), written);
}

// A save that fails part way never costs the user the file they had: the old
// one stays byte for byte, nothing is left beside it, and the user is told.
TEST_F(SettingsFileTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  const std::string old = Join(OrdinaryLines()) + "my own notes\r\n";
  struct Case {
    std::string name;
    std::function<bool()> arrange;  // false: the case cannot be made here
    std::function<void()> undo;
    std::string message;
  };
  std::optional<FileSizeLimit> limit;
  const Case cases[] = {
      {"a write that fails (as on a full disk)",
       [&] {
         // A 100-byte limit is far below the file's size, so the save's write fails part way.
         limit.emplace(100);
         return limit->Active();
       },
       [&] { limit.reset(); }, "Could not save corv.cfg: File too large"},
      {"a read-only folder",
       [&] {
         // Root writes into a read-only folder all the same.
         return geteuid() != 0 && chmod(dir.c_str(), 0500) == 0;
       },
       [&] { chmod(dir.c_str(), 0700); }, "Could not save corv.cfg: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, old);
    ShownTextConsole console;
    InstallConsole(&console);
    // Lets the failure message box's wait run on fake time.
    FakeClock clock;
    // New values that must not reach the file when the save fails.
    settings.clockColor = 3;
    settings.fkeyMacros[0] = "a new macro";
    // Cases that cannot be set up here, such as the folder case when running as root, are undone
    // and skipped.
    if (!c.arrange()) {
      c.undo();
      InstallConsole(nullptr);
      continue;
    }
    const bool saved = SaveSettings();
    // Undone before any check, so the folder is writable again and the limit is gone for the next
    // case and for TearDown's removal.
    c.undo();
    InstallConsole(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(file), old);
    // A single entry means no temporary file is left beside corv.cfg.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_NE(console.shown.find(c.message), std::string::npos) << console.shown;
  }
}

TEST_F(SettingsFileTest, AFolderThatIsMissingIsReportedAndNotCreated) {
  // The "missing" folder does not exist, and the save must not create it.
  SetSettingsFilePath(ShortString((dir / "missing" / "corv.cfg").string()));
  ShownTextConsole console;
  InstallConsole(&console);
  FakeClock clock;
  EXPECT_FALSE(SaveSettings());
  InstallConsole(nullptr);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_NE(console.shown.find("Could not save corv.cfg: No such file or directory"),
            std::string::npos);
}

// A user who keeps corv.cfg elsewhere behind a link keeps the link: the file
// it points to is the one replaced.
TEST_F(SettingsFileTest, ALinkedFileIsReplacedThroughTheLink) {
  fs::create_directory(dir / "kept");
  WriteFile(dir / "kept" / "corv.cfg", "old");
  // The link target is relative, so it resolves against dir, the folder that holds the link.
  fs::create_symlink("kept/corv.cfg", file);
  ASSERT_TRUE(SaveSettings());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(FileBytes(dir / "kept" / "corv.cfg"), SettingsFileText());
}

// No file exists before this save, so the mode checked is that of a newly made file.
TEST_F(SettingsFileTest, NewFileIsPrivate) {
  SaveSettings();
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, FirstStartRunsTheEditorOnDefaultsAndWritesThem) {
  const char* oldHome = getenv("HOME");
  std::string savedHome = oldHome != nullptr ? oldHome : "";
  // HOME decides the default download folder, HOME followed by "Downloads"; it is restored
  // straight after LoadSettings.
  setenv("HOME", "/home/tester", 1);
  FakeClock clock;
  ScriptedKeys keys;
  keys.Type("\x1b");
  // Non-default values are set first, so the checks show the defaults replaced them.
  settings.statusColor = 1;
  settings.breakChecking = false;
  settings.binaryMode = true;
  settings.hidePasswords = true;
  settings.vt100FunctionKeys = true;
  settings.fkeyMacros[2] = "old";

  LoadSettings(terminal_.statusBar);
  setenv("HOME", savedHome.c_str(), 1);

  EXPECT_EQ(keys.readsPastEnd, 0);
  EXPECT_EQ(keys.reads, 1);  // the editor was shown and left with Esc
  std::string text = FileBytes(file);
  // The file holds the path without its separator, while settings holds it with one; the status
  // colour, 13, is the fourth colour written.
  EXPECT_EQ(text.substr(0, text.find("\r\n----")),
            "/home/tester/Downloads\r\n5\r\n9\r\n15\r\n13\r\n7\r\n1\r\n"
            "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
            "on\r\non\r\noff\r\noff\r\noff\r\nvt100\r\n");
  EXPECT_EQ(settings.downloadPath, "/home/tester/Downloads/");
  EXPECT_EQ(settings.statusColor, 13);
  EXPECT_TRUE(settings.breakChecking);
  EXPECT_FALSE(settings.binaryMode);
  EXPECT_FALSE(settings.hidePasswords);
  EXPECT_FALSE(settings.vt100FunctionKeys);
  EXPECT_EQ(settings.fkeyMacros[2], "");
}

// EXPECT_EXIT runs LoadSettings in a child process that must exit with code 2 and write matching
// text to standard error. The missing folder makes the editor's save fail, so no file can be read
// back.
TEST_F(SettingsFileTest, NoReadableFileAfterTheEditorEndsTheProgram) {
  SetSettingsFilePath(ShortString((dir / "missing" / "corv.cfg").string()));
  FakeClock clock;  // the failed save's message box would wait two seconds
  // No key source: the editor is left at once.
  EXPECT_EXIT(LoadSettings(terminal_.statusBar), testing::ExitedWithCode(2),
              "missing/corv.cfg: No such file");
}

}  // namespace
}  // namespace corvane
