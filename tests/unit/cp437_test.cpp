// Names written as UTF-8 by other systems, shown in the code page; and the
// ASCII look-alikes drawn where the terminal's locale is not UTF-8.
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

// Every box-drawing glyph of the code page, single and double: verticals
// are "|", horizontals "-", corners, tees and crosses "+"; shades and
// blocks are "#".
TEST(Cp437ToAscii, BoxDrawingLooksAlike) {
  int boxGlyphs = 0;
  for (int byte = 128; byte < 256; ++byte) {
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(byte));
    char expected;
    if (glyph == U'\u2502' || glyph == U'\u2551') {
      expected = '|';
    } else if (glyph == U'\u2500' || glyph == U'\u2550') {
      expected = '-';
    } else if (glyph >= U'\u2500' && glyph <= U'\u257F') {
      expected = '+';
    } else if (glyph >= U'\u2580' && glyph <= U'\u259F') {
      expected = '#';
    } else {
      continue;
    }
    if (glyph <= U'\u257F') ++boxGlyphs;
    EXPECT_EQ(Cp437ToAscii(static_cast<uint8_t>(byte)), expected) << "byte " << byte;
  }
  EXPECT_EQ(boxGlyphs, 40);  // 179 to 218
}

}  // namespace
}  // namespace corvane
