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

// The names the screens draw their frames and letters with, by the glyph
// each must show; block letters' source characters by the glyph they become.
TEST(NamedGlyphs, ShowAsNamed) {
  const struct {
    uint8_t byte;
    char32_t shown;
  } named[] = {
      {kBoxHorizontal, U'\u2500'},
      {kBoxVertical, U'\u2502'},
      {kBoxTopLeft, U'\u250C'},
      {kBoxTopRight, U'\u2510'},
      {kBoxBottomLeft, U'\u2514'},
      {kBoxBottomRight, U'\u2518'},
      {kBoxTeeDown, U'\u252C'},
      {kBoxTeeUp, U'\u2534'},
      {kBoxTeeRight, U'\u251C'},
      {kBoxTeeLeft, U'\u2524'},
      {kBoxCross, U'\u253C'},
      {kLightShade, U'\u2591'},
      {kMediumShade, U'\u2592'},
      {kFullBlock, U'\u2588'},
      {kLowerHalfBlock, U'\u2584'},
      {kUpperHalfBlock, U'\u2580'},
      {kSquare, U'\u25A0'},
      {BlockArtGlyph('#'), U'\u2588'},
      {BlockArtGlyph('^'), U'\u2580'},
      {BlockArtGlyph('_'), U'\u2584'},
      {BlockArtGlyph(' '), U' '},
      {BlockArtGlyph('C'), U'C'},
  };
  for (const auto& glyph : named)
    EXPECT_EQ(Cp437ToUnicode(glyph.byte), glyph.shown) << "byte " << int{glyph.byte};
}

// A title keeps every byte but the control codes, which could end the
// terminal's title sequence early and start another.
TEST(WithoutControlCodes, DropsOnlyControlCodes) {
  const struct {
    const char* name;
    std::string text;
    std::string kept;
  } cases[] = {
      {"plain", "bbs.example.org:23", "bbs.example.org:23"},
      {"empty", "", ""},
      {"escape and bell", "a\x1b]0;x\x07z", "a]0;xz"},
      {"nul, 31 and delete", std::string("a\0b\x1f c\x7f", 7), "ab c"},
      {"code page bytes kept", "\x80\xB3\xFF", "\x80\xB3\xFF"},
      {"only control codes", "\r\n\t\x7f", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutControlCodes(c.text), c.kept) << c.name;
}

}  // namespace
}  // namespace corvane
