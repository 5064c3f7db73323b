/*
 * Checks the ShortString helpers: decimal conversion both ways, ASCII-only case folding, blank
 * trimming, token splitting, the program's own directory, widths that skip pipe colour codes,
 * centring, short 8.3 file names, and WriteAt, which puts coloured cells straight onto the screen
 * grid. Most tests compare returned text through Str; CutToken, SplitLast and ReplaceChar also
 * change their argument, so those tests check it afterwards as well. The WriteAt tests reset the
 * global screen before and after each test.
 */
#include "util/strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "platform/paths.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "support/screen_text.h"

namespace corvane {
namespace {

// Texts compared as std::string, which also prints them on a failure.
std::string Str(const ShortString& text) {
  return text.str();
}

TEST(IntToStrTest, WritesSignedDecimal) {
  EXPECT_EQ(Str(IntToStr(0)), "0");
  EXPECT_EQ(Str(IntToStr(23)), "23");
  EXPECT_EQ(Str(IntToStr(-7)), "-7");
  EXPECT_EQ(Str(IntToStr(2147483647)), "2147483647");
  // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
  // int.
  EXPECT_EQ(Str(IntToStr(-2147483647 - 1)), "-2147483648");
}

TEST(StrToIntOrZeroTest, ReadsValidNumbersAndRefusesTheRest) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Accepted form: leading spaces, one optional sign, an optional $ for hexadecimal, then digits
  // to the very end. Anything else, including trailing spaces, gives 0, so 0 also means refused.
  // Example: "$80000000" is 2147483648, beyond int32, so it reads as 0, while "-2147483648" is in
  // range.
  const Case cases[] = {
      {"23", 23},
      {"   23", 23},
      {"-7", -7},
      {"+5", 5},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"99999999999999999999", 0},
      {"23x", 0},
      {"", 0},
      {"abc", 0},
      {"23 ", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"$G", 0},
      {"   ", 0},
      {"1 2", 0},
      {"--1", 0},
      {"0x10", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToIntOrZero(c.text), c.value) << '"' << c.text << '"';
}

TEST(CaseTest, UpperCaseTouchesOnlyAsciiLetters) {
  ShortString text("linux \x84z{@");
  // Only a to z change; byte 0x84 and punctuation such as { and @ pass through.
  EXPECT_EQ(Str(UpperCaseText(text)), "LINUX \x84Z{@");
  EXPECT_TRUE(SameText("linux", "LINUX"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("linux", "linux "));
  // CP437 a-umlaut (132) and A-umlaut (142) are different letters here.
  EXPECT_FALSE(SameText("\x84", "\x8e"));
}

TEST(TrimTest, RemovesBlanksOnly) {
  EXPECT_EQ(Str(TrimLeft("  a b  ")), "a b  ");
  EXPECT_EQ(Str(TrimRight("  a b  ")), "  a b");
  EXPECT_EQ(Str(Trim("  a b  ")), "a b");
  EXPECT_EQ(Str(Trim("     ")), "");
  EXPECT_EQ(Str(Trim("")), "");
  EXPECT_EQ(Str(Trim("\ta\t")), "\ta\t");  // tabs are not blanks
}

TEST(ReplaceCharTest, ReplacesEveryOccurrenceInPlace) {
  ShortString text("a.b.c");
  ReplaceChar(text, '.', '/');
  EXPECT_EQ(Str(text), "a/b/c");
  ReplaceChar(text, 'x', 'y');
  EXPECT_EQ(Str(text), "a/b/c");
}

// The token is the text before the first delimiter, and the argument keeps only what follows it.
// With no delimiter the whole text is returned and the argument emptied; a leading delimiter gives
// an empty token.
TEST(CutTokenTest, CutsAtFirstDelimiter) {
  ShortString text("host 23");
  EXPECT_EQ(Str(CutToken(text, ' ')), "host");
  EXPECT_EQ(Str(text), "23");

  text = "a b c";
  EXPECT_EQ(Str(CutToken(text, ' ')), "a");
  EXPECT_EQ(Str(text), "b c");

  text = "host";
  EXPECT_EQ(Str(CutToken(text, ' ')), "host");
  EXPECT_EQ(Str(text), "");

  text = " lead";
  EXPECT_EQ(Str(CutToken(text, ' ')), "");
  EXPECT_EQ(Str(text), "lead");
}

// The mirror of CutToken at the last separator: the part after it is returned and the part before
// it stays. Without a separator the whole text is returned and the argument emptied.
TEST(SplitLastTest, SplitsAtLastCharacter) {
  ShortString text("C:\\TOOLS\\TERM.EXE");
  EXPECT_EQ(Str(SplitLast(text, '\\')), "TERM.EXE");
  EXPECT_EQ(Str(text), "C:\\TOOLS");

  text = "TERM.EXE";
  EXPECT_EQ(Str(SplitLast(text, '\\')), "TERM.EXE");
  EXPECT_EQ(Str(text), "");

  text = "dir/";
  EXPECT_EQ(Str(SplitLast(text, '/')), "");
  EXPECT_EQ(Str(text), "dir");
}

// The directory must be the executable path up to and including its last slash, so no slash
// appears after the prefix.
TEST(ProgramDirectoryTest, IsTheExecutablesDirectoryWithSlash) {
  std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(access(path.c_str(), X_OK), 0);
  ShortString directory = ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory[directory.size() - 1], '/');
  EXPECT_EQ(path.substr(0, directory.size()), directory.str());
  EXPECT_EQ(path.find('/', directory.size()), std::string::npos);
}

TEST(VisibleTextTest, PipeCodesTakeNoRoom) {
  EXPECT_EQ(VisibleLength("|03Hello"), 5);
  EXPECT_EQ(VisibleLength("Hello"), 5);
  EXPECT_EQ(VisibleLength("|03|15ab"), 2);
  EXPECT_EQ(VisibleLength(""), 0);

  // Padding adds fill until the visible length passes the width, giving width + 1 columns before
  // the suffix: "|07abc" has 3 visible characters, so width 5 gets 3 dots to reach 6.
  EXPECT_EQ(Str(PadVisible("abc", "]", ' ', 5)), "abc   ]");
  EXPECT_EQ(Str(PadVisible("|07abc", "]", '.', 5)), "|07abc...]");
  EXPECT_EQ(Str(PadVisible("abcdefg", "]", ' ', 5)), "abcdefg]");  // longer: no fill
  EXPECT_EQ(Str(PadVisible("", "", '-', 0)), "-");
}

TEST(VisibleTextTest, PaddingStopsAtTheLengthLimit) {
  // A width the text can never reach visibly: the fill ends at 255 bytes
  // instead of looping for ever.
  ShortString padded = PadVisible("|07", "", ' ', 300);
  EXPECT_EQ(padded.size(), 255);
  // "ab" at width 254 needs 253 spaces to reach 255 visible columns; that already fills 255 bytes,
  // so the "]" does not fit and the last byte is a space.
  ShortString wide = PadVisible("ab", "]", ' ', 254);
  EXPECT_EQ(wide.size(), 255);
  EXPECT_EQ(wide[254], ' ');
}

// The padding is 40 minus half the visible length, rounded down, and none when that is negative:
// 10 characters give 40 - 5 = 35 spaces, 3 give 40 - 1 = 39, and 100 give none.
TEST(VisibleTextTest, CenterTextPadsToTheMiddleOfEightyColumns) {
  EXPECT_EQ(Str(CenterText(ShortString(std::string(80, 'x')))), std::string(80, 'x'));
  EXPECT_EQ(Str(CenterText("0123456789")), std::string(35, ' ') + "0123456789");
  EXPECT_EQ(Str(CenterText("abc")), std::string(39, ' ') + "abc");  // 3 / 2 rounds down
  EXPECT_EQ(Str(CenterText("|14abc")), std::string(39, ' ') + "|14abc");
  EXPECT_EQ(Str(CenterText("")), std::string(40, ' '));
  EXPECT_EQ(Str(CenterText(ShortString(std::string(100, 'y')))), std::string(100, 'y'));
}

TEST(ShortFileNameTest, MakesEightDotThreeNames) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Directories are stripped at either slash, characters such as + = ; : become _, and a dotless
  // name longer than eight characters is split with its remainder as the extension, as in
  // abcdefgh.ijk.
  const Case cases[] = {
      {"verylongfilename.text", "verylong.tex"},
      {"archive.tar.gz", "archive.gz"},
      {"readme", "readme"},
      {"abcdefghijkl", "abcdefgh.ijk"},
      {"abcdefghi", "abcdefgh.i"},
      {"dir/sub/a+b.txt", "a_b.txt"},
      {"dir\\sub\\file.txt", "file.txt"},
      {".profile", "_profile"},
      {"dir/.profile", "profile"},
      {"a=b;c:d.t+t", "a_b_c_d.t_t"},
      {"FILE.ZIP", "FILE.ZIP"},
      {"name.", "name."},
      {"dir/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(ShortFileName(c.name)), c.expected) << c.name;
}

class WriteAtTest : public testing::Test {
 protected:
  // The screen is global, so resetting after each test keeps these writes out of later tests.
  void SetUp() override { ResetScreen(); }
  void TearDown() override { ResetScreen(); }
};

TEST_F(WriteAtTest, WritesCellsWithoutMovingTheCursor) {
  MoveInWindow(5, 5);
  int column = screen.cursorColumn, row = screen.cursorRow;
  // The bytes are written literally, so "|" and byte 1 become cells rather than colour codes;
  // colour 14 on 1 gives attribute 30, and column 6 keeps the default 7.
  WriteAt(3, 2, "a|\x01", 14, 1);
  EXPECT_EQ(ScreenRowText(2).substr(0, 6), "  a|\x01 ");
  EXPECT_EQ(ScreenAttrAt(3, 2), 14 + 16);
  EXPECT_EQ(ScreenAttrAt(5, 2), 14 + 16);
  EXPECT_EQ(ScreenAttrAt(6, 2), 7);
  EXPECT_EQ(screen.cursorColumn, column);
  EXPECT_EQ(screen.cursorRow, row);
}

TEST_F(WriteAtTest, DropsCellsBeyondTheRightEdge) {
  // From column 70 only the 11 cells up to column 80 fit; the rest is dropped, not wrapped onto
  // row 4.
  WriteAt(70, 3, "ABCDEFGHIJKLMNOPQRST", 7, 0);
  EXPECT_EQ(ScreenRowText(3).substr(69), "ABCDEFGHIJK");
  EXPECT_EQ(ScreenRowText(4), std::string(80, ' '));  // nothing wrapped
}

TEST_F(WriteAtTest, IgnoresPositionsOffTheScreen) {
  ScreenImage before = screen.cells;
  WriteAt(1, 0, "x", 7, 0);
  WriteAt(1, 26, "x", 7, 0);
  WriteAt(81, 1, "x", 7, 0);
  // All four cells of "abcd" at column -3 fall left of column 1, and even the smallest int leaves
  // the screen unchanged.
  WriteAt(-3, 1, "abcd", 7, 0);
  WriteAt(std::numeric_limits<int>::min(), 1, "x", 7, 0);
  EXPECT_EQ(screen.cells, before);
  // Here "a" and "b" land on columns -1 and 0 and are dropped, so "cd" fills columns 1 and 2.
  WriteAt(-1, 1, "abcd", 7, 0);  // the part left of column 1 is dropped
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "cd ");
}

}  // namespace
}  // namespace corvane
