// The backscroll export: the three forms of a known history, and the name
// prompt's answers to names that exist, point nowhere or pick no form.
#include "screen/history_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/history_export_prompt.h"
#include "platform/whole_file.h"
#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "util/settings.h"

namespace corvane {
namespace {

// A cell as it shows: never-written cells are the blanks a cleared screen has.
ScreenCell Shown(ScreenCell cell) {
  // Only a cell whose character and attribute are both zero is mapped, so a written cell with a
  // real attribute keeps its value.
  return cell.character == 0 && cell.attribute == 0 ? ScreenCell{' ', 7} : cell;
}

// Flattens history rows 1 to HistoryRowTotal, each kScreenColumns wide, into one vector, so two
// histories compare cell by cell.
std::vector<ScreenCell> AllRows(const Backscroll& history) {
  std::vector<ScreenCell> cells;
  for (int number = 1; number <= history.HistoryRowTotal(); ++number) {
    const ScreenCell* row = history.HistoryRowAt(number);
    for (int i = 0; i < kScreenColumns; ++i) cells.push_back(Shown(row[i]));
  }
  return cells;
}

class HistoryExportTest : public testing::Test {
 protected:
  void SetUp() override { StartScreen(); }
  // The hooks are members of the global screen, while terminal_ is destroyed with the fixture, so
  // they are cleared here.
  void TearDown() override {
    screen.ScrollHook = nullptr;
    screen.ClearHook = nullptr;
  }
  // Also called in the middle of a test, to replay exported ANSI onto a fresh screen and a fresh
  // history.
  void StartScreen() {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    // Drops any escape sequence left half-read, so the next input starts as plain text.
    terminal_.emulator.AbandonSequence();
    terminal_.emulator.ResetEmulator();
    terminal_.backscroll.InstallBackscroll();
  }
  // Colours of every kind, CP437 glyphs, characters HTML must escape, a
  // full-width row and blanks on a coloured background, then enough lines
  // to push them all into the history.
  void EmulateKnownSession() {
    terminal_.emulator.Emulate(
        "\x1b[1;31;44mBright red on blue\x1b[0m plain \x1b[33mbrown\x1b[0m\r\n");
    terminal_.emulator.Emulate("\x1b[42m  green blanks  \x1b[0m   \r\n");
    terminal_.emulator.Emulate("box \xC9\xCD\xBB & <tag> \xB0\xB1\xB2\xDB\r\n");
    // Eight zeros, then 42 and 30 digits: 80 characters, a full-width cyan row.
    terminal_.emulator.Emulate("\x1b[36m" + std::string(8, '0') +
                               "123456789012345678901234567890123456789012" +
                               "345678901234567890123456789012\x1b[0m\r\n");
    // The window holds rows 2 to 25, which is 24 rows, so 30 more lines push the four rows above
    // into the history.
    for (int n = 1; n <= 30; ++n) terminal_.emulator.Emulate("line " + std::to_string(n) + "\r\n");
    terminal_.emulator.Emulate("\x1b[1;37mlast words");
  }

  Terminal terminal_;
};

TEST_F(HistoryExportTest, TheExtensionPicksTheForm) {
  struct Case {
    const char* name;
    ExportForm form;
  } cases[] = {
      {"log.txt", ExportForm::kText},        {"LOG.TXT", ExportForm::kText},
      {"art.ans", ExportForm::kAnsi},        {"page.html", ExportForm::kHtml},
      {"page.HTM", ExportForm::kHtml},       {"notes", ExportForm::kUnknown},
      {"log.txt.bak", ExportForm::kUnknown}, {"dir.txt/notes", ExportForm::kUnknown},
      {".ans", ExportForm::kAnsi},
  };
  // Matching ignores case and looks only at the last extension; "log.txt.bak" and a .txt folder
  // pick no form, while a bare ".ans" picks ANSI.
  for (const Case& c : cases) EXPECT_EQ(ExportFormFor(c.name), c.form) << c.name;
}

TEST_F(HistoryExportTest, TextIsUtf8WithTrailingBlanksCutAndLfAfterEachRow) {
  EmulateKnownSession();
  // Copies the visible rows into the history, so the export also holds text still on screen, such
  // as "last words".
  terminal_.backscroll.SnapshotScreenRows();
  std::string text = HistoryAsText(terminal_.backscroll);
  // Colours are dropped and the box and shade glyphs come out as UTF-8. The second row keeps its
  // leading blanks but loses its trailing ones.
  const std::string start =
      "Bright red on blue plain brown\n"
      "  green blanks\n"
      "box \u2554\u2550\u2557 & <tag> \u2591\u2592\u2593\u2588\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_NE(text.find("\nline 30\nlast words\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("last words\n"));  // no empty rows below
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(HistoryExportTest, AnsiFedBackThroughTheEmulatorGivesTheSameCells) {
  EmulateKnownSession();
  terminal_.backscroll.SnapshotScreenRows();
  const std::vector<ScreenCell> before = AllRows(terminal_.backscroll);
  const std::string ansi = HistoryAsAnsi(terminal_.backscroll);
  EXPECT_EQ(ansi.find_first_of(std::string("\x00\x07\x08", 3)), std::string::npos);

  // Replays the exported ANSI onto a new screen, so the history it builds can be compared with the
  // one it came from.
  StartScreen();
  terminal_.emulator.Emulate(ansi);
  terminal_.backscroll.SnapshotScreenRows();
  const std::vector<ScreenCell> after = AllRows(terminal_.backscroll);
  // The same rows in the same places, the last row being the file's last
  // (a line end after it would scroll one more row away).
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(after[i], before[i])
        << "row " << i / kScreenColumns + 1 << " column " << i % kScreenColumns + 1;
  }
  // The blink bit (which the emulator today keeps off) goes out as SGR 5.
  const ScreenCell blinking{'b', 0xC4};  // red on red, blinking
  // Overwrites the start of the bottom row, where "last words" begins, so 'b' stands before "ast
  // words" in the expected output.
  PutCells(25, 1, sizeof blinking, &blinking);
  terminal_.backscroll.SnapshotScreenRows();
  EXPECT_NE(HistoryAsAnsi(terminal_.backscroll).find("\x1b[0;5;31;41mb\x1b[0;1;37;40mast words"),
            std::string::npos);
}

TEST_F(HistoryExportTest, HtmlIsOnePreWithPcColoursAndUtf8Glyphs) {
  EmulateKnownSession();
  terminal_.backscroll.SnapshotScreenRows();
  const std::string html = HistoryAsHtml(terminal_.backscroll);
  // Class numbers are PC colour indexes: f12 is the light red that bold red gives, and b1 is blue.
  EXPECT_NE(html.find(".f12 { color: #ff5555; }"), std::string::npos);
  EXPECT_NE(html.find(".b1 { background: #0000aa; }"), std::string::npos);
  EXPECT_NE(html.find("<pre><span class=\"f12 b1\">Bright red on blue</span>"
                      "<span class=\"f7 b0\"> plain </span>"
                      "<span class=\"f6 b0\">brown</span>\n"),
            std::string::npos);
  // &, < and > are escaped while the glyphs stay UTF-8.
  EXPECT_NE(html.find("box \u2554\u2550\u2557 &amp; &lt;tag&gt; \u2591\u2592\u2593\u2588</span>"),
            std::string::npos);
  EXPECT_EQ(html.find("<pre>"), html.rfind("<pre>"));
  const ScreenCell blinking{'b', 0xC4};  // red on red, blinking
  PutCells(25, 1, sizeof blinking, &blinking);
  terminal_.backscroll.SnapshotScreenRows();
  // The blinking cell adds the class "k" to its colour classes.
  EXPECT_NE(HistoryAsHtml(terminal_.backscroll).find("<span class=\"f4 b4 k\">b</span>"),
            std::string::npos);
  // This checks the first page, made before the blinking cell was put in.
  EXPECT_TRUE(html.ends_with("</pre>\n</body>\n</html>\n"));
}

class ExportPromptTest : public HistoryExportTest {
 protected:
  // Esc is the reply once the script runs out, so a prompt that reads too far gets Esc instead of
  // a missing key. The downloads folder is not created here, so the first test shows the prompt
  // creating it. downloadPath is saved and restored because settings is global.
  void SetUp() override {
    HistoryExportTest::SetUp();
    InstallConsole(&console_);
    keys_.ReplyWhenEmpty(27);
    folder_ =
        std::filesystem::temp_directory_path() / ("corvane-export-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    savedPath_ = settings.downloadPath;
    settings.downloadPath = ShortString((folder_ / "downloads").string());
    EmulateKnownSession();
    terminal_.backscroll.SnapshotScreenRows();
  }
  void TearDown() override {
    settings.downloadPath = savedPath_;
    std::filesystem::remove_all(folder_);
    InstallConsole(nullptr);
    HistoryExportTest::TearDown();
  }
  std::string Read(const std::string& name) {
    std::string bytes;
    ReadWholeFile((folder_ / "downloads" / name).string(), bytes);
    return bytes;
  }

  FakeClock clock_;
  ShownTextConsole console_;
  ScriptedKeys keys_;
  std::filesystem::path folder_;
  ShortString savedPath_;
};

TEST_F(ExportPromptTest, WritesIntoTheDownloadFolderItCreatesWithMode0600) {
  keys_.Type("session.ans\r");
  ExportHistoryPrompt(terminal_.backscroll);
  EXPECT_EQ(Read("session.ans"), HistoryAsAnsi(terminal_.backscroll));
  // Only the permission bits are compared: the owner may read and write, and no one else has
  // access.
  struct stat info {};
  ASSERT_EQ(stat((folder_ / "downloads" / "session.ans").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The message says where the file went: the download folder.
  const size_t message = console_.shown.find("Backscroll saved to ");
  ASSERT_NE(message, std::string::npos);
  // Takes the message's row, up to the next line end, so the path check cannot match text shown
  // elsewhere.
  const std::string row =
      console_.shown.substr(message, console_.shown.find('\n', message) - message);
  EXPECT_NE(row.find("/downloads/session.ans "), std::string::npos) << row;
}

TEST_F(ExportPromptTest, AnExistingFileIsReplacedOnlyAfterYes) {
  struct Case {
    const char* answer;
    bool replaced;
  } cases[] = {{"n", false}, {"\r", false}, {"\x1b", false}, {"y", true}};
  std::filesystem::create_directories(folder_ / "downloads");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    console_.shown.clear();
    // The file is written again before each case, so a replacement in one case cannot change the
    // next.
    ReplaceFileWhole((folder_ / "downloads" / "log.txt").string(), "keep me");
    keys_.Type("log.txt\r");
    keys_.Type(c.answer);
    ExportHistoryPrompt(terminal_.backscroll);
    EXPECT_EQ(Read("log.txt"), c.replaced ? HistoryAsText(terminal_.backscroll) : "keep me");
    EXPECT_NE(console_.shown.find("File exists! Replace it"), std::string::npos);
    EXPECT_EQ(console_.shown.find("Backscroll saved") != std::string::npos, c.replaced);
    // Zero keys left means the prompt read exactly the name and the one answer key.
    EXPECT_EQ(keys_.Remaining(), 0u);
  }
}

TEST_F(ExportPromptTest, AFailedWriteIsToldAndLeavesTheOldFileAsItWas) {
  std::filesystem::create_directories(folder_ / "downloads");
  ReplaceFileWhole((folder_ / "downloads" / "log.html").string(), "keep me");
  keys_.Type("log.html\r");
  keys_.Type("y");
  {
    // The limit applies only inside this block, so the later reads and the folder listing run
    // without it.
    FileSizeLimit fullDisk(100);  // far less than the page
    ASSERT_TRUE(fullDisk.Active());
    ExportHistoryPrompt(terminal_.backscroll);
  }
  EXPECT_NE(console_.shown.find("Could not save log.html: File too large"), std::string::npos);
  EXPECT_EQ(Read("log.html"), "keep me");
  // Exactly one entry: the old file, with nothing left from the failed write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "downloads"),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

TEST_F(ExportPromptTest, BadNamesAreToldAndWriteNothing) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"missing/folder/log.txt\r", "Could not save log.txt: No such file or directory"},
      {"notes.doc\r", "Name the file .txt, .ans or .html"},
      {"\x1b", nullptr},  // Esc: nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    console_.shown.clear();
    keys_.Type(c.typed);
    ExportHistoryPrompt(terminal_.backscroll);
    if (c.message != nullptr) {
      EXPECT_NE(console_.shown.find(c.message), std::string::npos);
    }
    std::error_code ignored;
    // is_empty reports false through the error code when the folder is missing, so a missing
    // folder is also accepted.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "downloads", ignored) ||
                !std::filesystem::exists(folder_ / "downloads"));
  }
  // No prompt read past its script, so the Esc given when keys run out was never needed.
  EXPECT_EQ(keys_.readsPastEnd, 0);
}

}  // namespace
}  // namespace corvane
