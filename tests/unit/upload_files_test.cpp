// What the upload prompt's line expands to, against files made for each case.
#include "transfer/upload_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

class UploadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the made folder's name over the XXXXXX in place, so the array must be
    // writable and holds the real path afterwards.
    char pattern[] = "/tmp/corvane-up-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The names cover the cases the line must handle: a hidden file, a blank, a literal asterisk,
    // a leading dash that looks like an option, and an é in UTF-8 for the code-page case.
    for (const char* name : {"a.txt", "b.txt", "c.dat", ".hidden", "with blank.txt", "star*.txt",
                             "-r", "caf\xc3\xa9.txt"})
      std::ofstream(dir + "/" + name) << "x";
    // A folder, so "@/sub" gives "not a file" and "s?b" shows a wildcard matching a folder part.
    mkdir((dir + "/sub").c_str(), 0700);
    std::ofstream(dir + "/sub/d.txt") << "x";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string dir;
};

struct LineCase {
  const char* label;
  std::string line;  // with @ standing for the folder
  bool resume;
  // Order counts, since the vectors are compared whole; expected paths become dir + "/" + name.
  std::vector<std::string> files;  // relative to the folder
  std::vector<std::string> notes;
};

TEST_F(UploadFilesTest, LinesExpandToFilesAndNotes) {
  const LineCase cases[] = {
      {"one name", "@/a.txt", false, {"a.txt"}, {}},
      {"several names, each once", "@/b.txt @/a.txt  @/b.txt", false, {"b.txt", "a.txt"}, {}},
      {"wildcard, sorted, hidden left out",
       "@/*.txt",
       false,
       {"a.txt", "b.txt", "caf\xc3\xa9.txt", "star*.txt", "with blank.txt"},
       {}},
      {"wildcard in a folder part", "@/s?b/*", false, {"sub/d.txt"}, {}},
      {"hidden by name and by a dot pattern", "@/.hidden @/.h*", false, {".hidden"}, {}},
      {"blank quoted or escaped",
       "\"@/with blank.txt\" @/with\\ blank.txt",
       false,
       {"with blank.txt"},
       {}},
      {"wildcard taken literally when escaped or quoted",
       "@/star\\*.txt '@/star*.txt'",
       false,
       {"star*.txt"},
       {}},
      {"resume", "-r @/a.txt", true, {"a.txt"}, {}},
      {"a file called -r", "@/-r", false, {"-r"}, {}},
      {"typed in the code page, found in UTF-8", "@/caf\x82.txt", false, {"caf\xc3\xa9.txt"}, {}},
      {"missing, unmatched, a folder",
       "@/nope.txt @/*.zip @/sub @/c.dat",
       false,
       {"c.dat"},
       {"file not found: @/nope.txt", "no match: @/*.zip", "not a file: @/sub"}},
  };
  // Notes go through this too, so the expected notes carry the real folder path just as the line
  // does.
  auto expand = [&](std::string text) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    return text;
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    UploadRequest request = ExpandUploadLine(expand(c.line));
    EXPECT_EQ(request.resume, c.resume);
    std::vector<std::string> files;
    for (const std::string& name : c.files) files.push_back(dir + "/" + name);
    EXPECT_EQ(request.files, files);
    std::vector<std::string> notes;
    for (const std::string& note : c.notes) notes.push_back(expand(note));
    EXPECT_EQ(request.notes, notes);
  }
}

// A path as long as the system allows is found; the line is not cut short.
TEST_F(UploadFilesTest, PathsLongerThanAShortStringAreFound) {
  // Each loop adds "/" and 200 'd's, so a 22-byte folder grows 22, 223, …, 1429, 1630 and stops
  // past 1500; each part stays under the usual 255-byte name limit.
  std::string path = dir;
  while (path.size() < 1500) {
    path += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  path += "/" + std::string(250, 'f');
  std::ofstream(path) << "x";
  // The line is the path alone, with no blanks or quotes, so exactly one file is expected back.
  EXPECT_EQ(ExpandUploadLine(path).files, std::vector<std::string>{path});
}

}  // namespace
}  // namespace corvane
