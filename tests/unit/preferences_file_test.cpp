// corv.ini beside corv.cfg: defaults when missing, a round trip, lines it
// does not know kept, and a failed save that keeps the old file and says so.
#include "config/preferences_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "config/settings_file.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/recording_console.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" bytes exactly as given, which the kept-lines test relies on.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PreferencesFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so the array then names the new private directory.
    char pattern[] = "/tmp/corvane-preferences-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir / "corv.ini";
    // The preferences file sits in the settings file's folder, so pointing the settings path here
    // puts corv.ini in the temporary directory.
    SetSettingsFilePath(ShortString((dir / "corv.cfg").string()));
    ResetScreen();
  }
  void TearDown() override {
    // One case leaves the folder at 0500; write permission must come back before remove_all can
    // delete its contents.
    chmod(dir.c_str(), 0700);
    // An empty settings path keeps later tests from using the deleted directory.
    SetSettingsFilePath("");
    fs::remove_all(dir);
  }

  fs::path dir;
  fs::path file;
  Preferences preferences;
};

TEST_F(PreferencesFileTest, LivesBesideTheSettingsAndAMissingFileMeansTheDefaults) {
  EXPECT_EQ(PreferencesFilePath(), file.string());
  // Setting true first proves LoadPreferences replaces the value with the default rather than
  // leaving it alone.
  preferences.iceColours = true;
  preferences = LoadPreferences();
  EXPECT_FALSE(preferences.iceColours);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PreferencesFileTest, SaveThenLoadKeepsTheChoiceInAPrivateFile) {
  // Saving both values in turn catches a save that always writes the same value; the last round
  // leaves "off" in the file.
  for (bool on : {true, false}) {
    preferences.iceColours = on;
    ASSERT_TRUE(SavePreferences(preferences));
    preferences.iceColours = !on;
    preferences = LoadPreferences();
    EXPECT_EQ(preferences.iceColours, on);
  }
  EXPECT_NE(FileBytes(file).find("ice_colours=off\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the owner may read or write the saved file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PreferencesFileTest, ReadingRules) {
  struct Case {
    const char* text;
    bool ice;
  };
  // Taken together: key and value ignore case and surrounding blanks, "\r\n" and a missing final
  // newline are accepted, "on", "yes" and "true" mean on, and an unknown value, a "#" line or a
  // line without "=" leaves the default off.
  const Case cases[] = {
      {"ice_colours=on\n", true},
      {"  ICE_Colours =  Yes \r\n", true},
      {"ice_colours=on", true},  // no line end at the end
      {"ice_colours=maybe\n", false},
      {"# ice_colours=on\n", false},
      {"ice_colours on\n", false},
      {"other=1\nice_colours=true\n", true},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPreferencesText(c.text).iceColours, c.ice) << c.text;
  }
}

TEST_F(PreferencesFileTest, LinesItDoesNotKnowAreKeptAsTheyWere) {
  // Mixes a CRLF comment, an unknown key, a second ice_colours under a section header and a last
  // line with no newline.
  WriteFile(file,
            "# mine\r\nfuture_key = some value\nice_colours=off\n\n[section]\n"
            "ice_colours=off\nlast=1");
  preferences.iceColours = true;
  ASSERT_TRUE(SavePreferences(preferences));
  // The known key is rewritten where it first stood, its later duplicate is dropped, unknown lines
  // keep their text, and every line ends in "\n".
  EXPECT_EQ(FileBytes(file),
            "# mine\nfuture_key = some value\nice_colours=on\n\n[section]\nlast=1\n");
}

// A save that fails never costs the user the file they had: the old one
// stays byte for byte and the user is told.
TEST_F(PreferencesFileTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  const std::string old = "future_key=1\nice_colours=off\n";
  // Held in an optional so undo can end the limit by resetting it.
  std::optional<FileSizeLimit> limit;
  struct Case {
    const char* name;
    std::function<bool()> arrange;  // false: the case cannot be made here
    std::function<void()> undo;
    const char* message;
  };
  const Case cases[] = {
      {"a write that fails (as on a full disk)",
       [&] {
         limit.emplace(10);
         return limit->Active();
       },
       [&] { limit.reset(); }, "Could not save corv.ini: File too large"},
      {"a read-only folder", [&] { return geteuid() != 0 && chmod(dir.c_str(), 0500) == 0; },
       [&] { chmod(dir.c_str(), 0700); }, "Could not save corv.ini: Permission denied"},
      {"a file that cannot be read, so its other lines would be lost",
       [&] { return geteuid() != 0 && chmod(file.c_str(), 0200) == 0; },
       [&] { chmod(file.c_str(), 0600); }, "Could not save corv.ini: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same old file, so the byte comparison below is against known
    // content.
    WriteFile(file, old);
    ShownTextConsole console;
    InstallConsole(&console);
    FakeClock clock;
    preferences.iceColours = true;
    // A case that cannot be set up is undone and skipped, not counted as a failure.
    if (!c.arrange()) {
      c.undo();
      InstallConsole(nullptr);
      continue;
    }
    const bool saved = SavePreferences(preferences);
    // Undoing before the checks restores access, so FileBytes can read the file and the directory
    // can be listed.
    c.undo();
    InstallConsole(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(file), old);
    // Exactly one entry, corv.ini itself, shows that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_NE(console.shown.find(c.message), std::string::npos) << console.shown;
  }
}

TEST_F(PreferencesFileTest, AFolderUnderTheNameOrAMissingFolderIsReported) {
  // A directory named corv.ini makes the save fail with "Is a directory".
  fs::create_directory(file);
  ShownTextConsole console;
  InstallConsole(&console);
  FakeClock clock;
  EXPECT_FALSE(SavePreferences(preferences));
  EXPECT_TRUE(fs::is_directory(file));
  // A settings path in a folder that does not exist: the save fails, loading gives defaults, and
  // the folder is not created.
  SetSettingsFilePath(ShortString((dir / "missing" / "corv.cfg").string()));
  EXPECT_FALSE(SavePreferences(preferences));
  preferences = LoadPreferences();
  EXPECT_FALSE(preferences.iceColours);
  InstallConsole(nullptr);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_NE(console.shown.find("Could not save corv.ini: Is a directory"), std::string::npos)
      << console.shown;
  EXPECT_NE(console.shown.find("Could not save corv.ini: No such file or directory"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane
