// Names written as UTF-8 by other systems, shown in the code page.
#include "util/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(Utf8ToCp437, NearestGlyphs) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string shown;
  } cases[] = {
      {"ascii", "plain-name_1.txt", "plain-name_1.txt"},
      {"in the code page",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xC3\xA9\xC3\xB1",
       "Gr\x81\xE1"
       "e \x82\xA4"},
      {"accent dropped",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC3\x80",
       "L\xA2"
       "dz A"},
      {"look-alikes",
       "a\xE2\x80\x93"
       "b \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC",
       "a-b \"q\" E"},
      {"no glyph", "\xE2\x98\x95 \xF0\x9F\x98\x80", "? ?"},
      // Not UTF-8: an old board's code page bytes stay as they are, and so
      // does a sequence cut off at the end.
      {"code page bytes", "\x81\x82\xDB", "\x81\x82\xDB"},
      {"cut sequence", "ab\xC3", "ab\xC3"},
      {"overlong", "\xC0\xAF", "\xC0\xAF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.shown) << c.name;
}

}  // namespace
}  // namespace corvane
