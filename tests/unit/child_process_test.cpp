// Helper programs: output captured with a limit and a time-out, and the
// clipboard text converted to the code page.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/clipboard.h"

namespace corvane {
namespace {

TEST(ChildProcessTest, CapturesOutputWithinItsLimits) {
  std::string out;
  EXPECT_TRUE(CaptureOutput({"printf", "a\\nb"}, 100, 5000, out));
  EXPECT_EQ(out, "a\nb");
  EXPECT_TRUE(CaptureOutput({"printf", "abcdef"}, 3, 5000, out));
  EXPECT_EQ(out, "abc");
  EXPECT_TRUE(CaptureOutput({"yes"}, 70000, 5000, out));  // never ends by itself
  EXPECT_EQ(out.size(), 70000u);
  EXPECT_FALSE(CaptureOutput({"false"}, 100, 5000, out));
  EXPECT_FALSE(CaptureOutput({"corvane-no-such-program"}, 100, 5000, out));
  EXPECT_EQ(out, "");

  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(CaptureOutput({"sleep", "10"}, 100, 200, out));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ChildProcessTest, FindsProgramsOnThePath) {
  EXPECT_TRUE(ProgramOnPath("sh"));
  EXPECT_FALSE(ProgramOnPath("corvane-no-such-program"));
  EXPECT_FALSE(ProgramOnPath(""));
}

TEST(ClipboardTest, Utf8BecomesCodePage437) {
  const struct {
    std::string utf8, cp437;
  } cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"caf\xC3\xA9 \xE2\x94\x8C\xE2\x94\x80", "caf\x82 \xDA\xC4"},  // é, box corner and line
      {"no\xC2\xA0"
       "break",
       "no\xFF"
       "break"},                               // the code page's no-break space
      {"emoji \xF0\x9F\x98\x80!", "emoji !"},  // not in the code page
      {"broken \xC3( and \xE2\x94", "broken ( and "},
      {std::string("nul\0in", 6), "nulin"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClipboardTextToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace corvane
