// Where corv.cfg and corv.fon are kept: the user's folder unless a copy of
// the program already keeps them beside itself, so rebuilding or
// reinstalling never loses them and a portable copy keeps working.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;

int ModeOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

class ConfigLocationTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "program");
    fs::create_directories(root / "home");
  }
  void TearDown() override { fs::remove_all(root); }

  std::string Program() const { return (root / "program").string() + "/"; }
  std::string Home() const { return (root / "home").string(); }
  std::string Xdg() const { return (root / "xdg").string(); }

  fs::path root;
};

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "x";
}

TEST_F(ConfigLocationTest, RuleTable) {
  enum Where { kProgram, kHomeDefault, kXdg };
  struct Case {
    const char* name;
    std::vector<std::string> beside;  // files beside the program
    std::vector<std::string> inUser;  // files in the user's folder
    bool xdgSet;
    Where expected;
    bool unusedNamed;  // the user's folder named as not used
  };
  const Case cases[] = {
      {"nothing anywhere, XDG unset", {}, {}, false, kHomeDefault, false},
      {"nothing anywhere, XDG set", {}, {}, true, kXdg, false},
      {"settings beside the program", {"corv.cfg"}, {}, true, kProgram, false},
      {"only the phonebook beside the program", {"corv.fon"}, {}, false, kProgram, false},
      {"files in the user's folder only", {}, {"corv.cfg", "corv.fon"}, true, kXdg, false},
      {"files in both, XDG set", {"corv.cfg"}, {"corv.fon"}, true, kProgram, true},
      {"files in both, XDG unset", {"corv.fon"}, {"corv.cfg"}, false, kProgram, true},
      // Other files beside the program (the program itself, downloads) do
      // not make it a portable copy.
      {"only other files beside the program",
       {"corv.ini", "corvane"},
       {},
       false,
       kHomeDefault,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string user = c.xdgSet ? Xdg() + "/corvane/" : Home() + "/.config/corvane/";
    for (const std::string& name : c.beside) Touch(Program() + name);
    for (const std::string& name : c.inUser) Touch(user + name);

    const ConfigLocation location =
        FindConfigLocation(Program(), c.xdgSet ? Xdg().c_str() : nullptr, Home().c_str());
    const std::string expected = c.expected == kProgram ? Program() : user;
    EXPECT_EQ(location.folder, expected);
    EXPECT_EQ(location.besideProgram, c.expected == kProgram);
    EXPECT_EQ(location.unusedFolder, c.unusedNamed ? user : "");
    // Finding the place creates nothing; only making the folder does.
    if (c.inUser.empty()) {
      EXPECT_FALSE(fs::exists(user));
    }
    EXPECT_TRUE(MakeConfigFolder(location));
    EXPECT_TRUE(fs::is_directory(location.folder));
    if (c.inUser.empty() && c.expected != kProgram) {
      EXPECT_EQ(ModeOf(location.folder), 0700);
      if (!c.xdgSet) {
        EXPECT_EQ(ModeOf(Home() + "/.config"), 0700);
      }
    }
  }
}

TEST_F(ConfigLocationTest, EnvironmentEdges) {
  // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
  EXPECT_EQ(FindConfigLocation(Program(), "relative/config", Home().c_str()).folder,
            Home() + "/.config/corvane/");
  EXPECT_EQ(FindConfigLocation(Program(), "", Home().c_str()).folder, Home() + "/.config/corvane/");
  // With neither variable there is no user folder: the program's own is
  // the only place left.
  const ConfigLocation nowhere = FindConfigLocation(Program(), nullptr, "");
  EXPECT_EQ(nowhere.folder, Program());
  EXPECT_TRUE(nowhere.besideProgram);
  // A path too long for the file names falls back the same way.
  const std::string deep = "/" + std::string(250, 'd');
  EXPECT_EQ(FindConfigLocation(Program(), deep.c_str(), Home().c_str()).folder, Program());
}

TEST_F(ConfigLocationTest, FolderThatCannotBeMadeIsReported) {
  Touch(root / "file");
  const ConfigLocation location =
      FindConfigLocation(Program(), (root / "file").c_str(), Home().c_str());
  EXPECT_EQ(location.folder, (root / "file").string() + "/corvane/");
  EXPECT_FALSE(MakeConfigFolder(location));
}

}  // namespace
}  // namespace corvane
