/*
 * Tests ReadLineField, a one-line text editor drawn at a window position that returns the edited
 * text, along with the keyboard wait and read functions it relies on. Each test scripts keys, runs
 * the editor, then checks the returned text, the characters and colours left in the screen cells,
 * and where the cursor stopped. The initial text is drawn in the fill colour and typed text in the
 * text colour, with fill characters up to the width. Text longer than the field scrolls so that
 * its tail stays visible. KeyboardTest runs on a fake clock, so its waits are counted in simulated
 * milliseconds.
 */
#include "screen/line_field.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"

namespace corvane {
namespace {

constexpr uint8_t kText = 15;  // white
constexpr uint8_t kFill = 8;   // dark grey

class LineFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    SetWindow(1, 2, 80, 25);
    // 13 is the Enter code, and readsPastEnd counts how many times this reply was used.
    keys.ReplyWhenEmpty(13);  // a field that reads past the script ends
  }
  void TearDown() override { ResetScreen(); }

  // The field at window column 11, row 3 (absolute row 4).
  std::string Edit(uint8_t width, uint8_t maxLength, const ShortString& initial) {
    // The window starts at column 1, so window column 11 is absolute column 11, which is index 10
    // in ScreenRowText.
    return ReadLineField(width, maxLength, 11, 3, kText, kFill, '.', initial).str();
  }
  // Passing width + 1 also takes the cell after the field, which must stay blank.
  static std::string Field(int width) { return ScreenRowText(4).substr(10, width); }
  static uint8_t FieldAttr(int index) { return ScreenAttrAt(11 + index, 4) & 15; }

  FakeClock clock;
  ScriptedKeys keys;
};

TEST_F(LineFieldTest, ShowsInitialInFillColourAndReturnsItOnEnter) {
  keys.Type("\r");
  EXPECT_EQ(Edit(10, 20, "abc"), "abc");
  // Eleven cells: the ten-cell field holding abc and seven fill dots, then the untouched blank
  // after it.
  EXPECT_EQ(Field(11), "abc....... ");
  EXPECT_EQ(FieldAttr(0), kFill);
  EXPECT_EQ(FieldAttr(3), kFill);
  EXPECT_EQ(keys.readsPastEnd, 0);
}

TEST_F(LineFieldTest, TypedTextIsAppendedInTextColour) {
  keys.Type("de\t");
  EXPECT_EQ(Edit(10, 20, "abc"), "abcde");
  EXPECT_EQ(Field(10), "abcde.....");
  EXPECT_EQ(FieldAttr(2), kFill);
  EXPECT_EQ(FieldAttr(3), kText);
  EXPECT_EQ(FieldAttr(4), kText);
  EXPECT_EQ(screen.cursorColumn, 11 + 5);  // after the text
}

TEST_F(LineFieldTest, LongTextScrollsWithinTheField) {
  std::string initial;
  // Thirty letters: A to Z, then A to D.
  for (int i = 1; i <= 30; ++i) initial += static_cast<char>('A' + (i - 1) % 26);
  keys.Type("#\r");
  std::string result = Edit(20, 60, ShortString(initial));
  std::string shown = initial.substr(11) + "#";  // characters 12 to 31
  EXPECT_EQ(result, initial + "#");
  EXPECT_EQ(Field(20), shown);
  EXPECT_EQ(FieldAttr(0), kText);  // redrawn in the text colour
  // The 20-cell field spans columns 11 to 30, so the cursor rests one past it at column 31.
  EXPECT_EQ(screen.cursorColumn, 11 + 20);
}

TEST_F(LineFieldTest, InitialLongerThanFieldShowsItsTail) {
  std::string initial = "0123456789abcdefghijklmnopqrst";  // 30 characters
  keys.Type("\r");
  Edit(20, 60, ShortString(initial));
  // Thirty characters in a 20-cell field show the last twenty, starting at index 10, and the cell
  // after the field stays blank.
  EXPECT_EQ(Field(21), initial.substr(10) + " ");
}

TEST_F(LineFieldTest, FullTextIgnoresFurtherCharacters) {
  keys.Type("xyz\r");
  // maxLength 5 leaves room for only one more character after abcd, so y and z are dropped, while
  // Enter still ends the edit.
  EXPECT_EQ(Edit(10, 5, "abcd"), "abcdx");
  EXPECT_EQ(Field(10), "abcdx.....");
}

TEST_F(LineFieldTest, BackspaceCases) {
  struct Case {
    const char* name;
    uint8_t width, maxLength;
    const char* initial;
    const char* typed;
    const char* result;
    const char* field;  // the field's cells and the one after
  };
  // Scrolled rows keep showing the tail until the text is no longer than the width, then draw it
  // from the start with fill after it. For example, abcdef in width 4 shows cdef, one backspace
  // gives bcde, and three give abc followed by one dot.
  const Case cases[] = {
      {"empty field", 6, 20, "", "\b\b", "", "...... "},
      {"shorter than field", 6, 20, "abc", "\b", "ab", "ab.... "},
      {"all of initial", 6, 20, "ab", "\b\bX\b", "", "...... "},
      {"scrolled, still wider", 4, 20, "abcdef", "\b", "abcde", "bcde "},
      {"scrolled down to width", 4, 20, "abcd", "\b", "abc", "abc. "},
      {"scrolled below width", 4, 20, "abcdef", "\b\b\b", "abc", "abc. "},
  };
  for (const Case& c : cases) {
    // Each case starts from a clean screen so that the previous case's field cells cannot satisfy
    // this case's checks.
    ResetScreen();
    SetWindow(1, 2, 80, 25);
    keys.Type(c.typed);
    keys.Type("\r");
    EXPECT_EQ(Edit(c.width, c.maxLength, c.initial), c.result) << c.name;
    EXPECT_EQ(ScreenRowText(4).substr(10, c.width + 1), c.field) << c.name;
  }
}

TEST_F(LineFieldTest, BackspaceShowsFillInFillColourAndGoesBackToTextColour) {
  keys.Type("abc\bd\r");
  EXPECT_EQ(Edit(8, 20, ""), "abd");
  EXPECT_EQ(Field(8), "abd.....");
  // After c is erased and d typed, the third cell is in the text colour again, while the fill
  // after it keeps the fill colour.
  EXPECT_EQ(FieldAttr(2), kText);
  EXPECT_EQ(FieldAttr(3), kFill);
}

TEST_F(LineFieldTest, KeysWithoutCharactersAndControlCodesAreIgnored) {
  keys.Extended(72);  // Up
  keys.Extended(75);  // Left
  keys.Extended(59);  // F1
  keys.Extended(83);  // Del
  keys.Type("a");
  keys.Push(127);
  keys.Push(1);
  keys.Extended(13);  // a scan code equal to Enter must not end the field
  keys.Type("b\r");
  EXPECT_EQ(Edit(10, 20, "x"), "xab");
  EXPECT_EQ(Field(10), "xab.......");
  // Every scripted key was read, so the ignored keys were consumed and discarded rather than left
  // waiting.
  EXPECT_EQ(keys.Remaining(), 0u);
}

TEST_F(LineFieldTest, HighCharactersAreTyped) {
  keys.Push(0x84);  // a-umlaut
  keys.Push(0xDB);  // full block
  keys.Type("\r");
  // Bytes above 127 are returned as typed, not treated as control codes.
  EXPECT_EQ(Edit(10, 20, ""), "\x84\xDB");
}

TEST_F(LineFieldTest, EscReturnsInitialAndLeavesOnlyFill) {
  keys.Type("typed\x1b");
  EXPECT_EQ(Edit(10, 20, "start"), "start");
  // Esc blanks the field down to fill only, even though the returned text is the initial one.
  EXPECT_EQ(Field(11), ".......... ");
  EXPECT_EQ(FieldAttr(0), kFill);
}

TEST_F(LineFieldTest, FieldUsesTheWindowAndKeepsTheBackground) {
  SetWindow(1, 10, 80, 20);
  SetBackground(1);
  keys.Type("ok\r");
  ReadLineField(5, 10, 3, 2, kText, kFill, '_', "");
  EXPECT_EQ(ScreenRowText(11).substr(2, 5), "ok___");
  // Background 1 adds 16 to each colour, placing it in the high four bits of the attribute.
  EXPECT_EQ(ScreenAttrAt(3, 11), kText + 16);
  EXPECT_EQ(ScreenAttrAt(5, 11), kFill + 16);
}

// ---- Keyboard waits ----

class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    InstallConsole(&console);
  }
  void TearDown() override { InstallConsole(nullptr); }

  FakeClock clock;
  RecordingConsole console;
};

TEST_F(KeyboardTest, WaitForKeyEndsAfterTheTimeWithoutAKey) {
  ScriptedKeys keys;
  uint64_t start = clock.MonotonicMillis();
  WaitForKey(3);
  uint64_t waited = clock.MonotonicMillis() - start;
  // WaitForKey counts in seconds: 3 gives just over 3000 simulated milliseconds, and the upper
  // bound allows at most 15 ms past that.
  EXPECT_GT(waited, 3000u);
  EXPECT_LE(waited, 3015u);
  EXPECT_FALSE(KeyAvailable());
}

TEST_F(KeyboardTest, WaitForKeyReturnsAtOnceForAWaitingKeyAndLeavesIt) {
  ScriptedKeys keys;
  keys.Type("k");
  WaitForKey(3);
  // No sleep at all means the waiting key was seen before any pause, and KeyAvailable afterwards
  // shows WaitForKey did not consume it.
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_TRUE(KeyAvailable());
  EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(KeyboardTest, WaitForKeyReturnsWhenAKeyArrives) {
  ScriptedKeys keys;
  uint64_t start = clock.MonotonicMillis();
  // The key is due one simulated second in, so the wait ends then instead of running the full
  // three seconds.
  keys.Type("x", start + 1000);
  WaitForKey(3);
  uint64_t waited = clock.MonotonicMillis() - start;
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 1015u);
  EXPECT_EQ(ReadKey(), 'x');
}

TEST_F(KeyboardTest, WaitForKeyIgnoresMidnight) {
  ScriptedKeys keys;
  // The local time starts one second before midnight. The wait is measured on the monotonic clock,
  // so the change of day neither ends it early nor stretches it.
  clock.SetLocal({2026, 3, 1, 0, 23, 59, 59, 0});
  uint64_t start = clock.MonotonicMillis();
  WaitForKey(3);
  EXPECT_GT(clock.MonotonicMillis() - start, 3000u);
  EXPECT_EQ(clock.Now().hour, 0);  // the wait did span midnight
}

TEST_F(KeyboardTest, ReadKeyDeliversExtendedKeysAndShift) {
  ScriptedKeys keys;
  keys.Extended(72);
  keys.Extended(15, true);  // Shift-Tab
  // An extended key reads as 0 followed by its scan code, and ShiftHeld reports the shift state of
  // the key just read.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_FALSE(ShiftHeld());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 15);
  EXPECT_TRUE(ShiftHeld());
}

TEST_F(KeyboardTest, ReadKeyWaitsForALaterKeyAndPresentsFirst) {
  ScriptedKeys keys;
  keys.Type("z", clock.MonotonicMillis() + 500);
  WriteText("shown");
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_GE(console.presents, 1);
  EXPECT_EQ(console.lastImage[0].character, 's');
  EXPECT_GE(clock.sleptMillis, 500);
}

TEST_F(KeyboardTest, NoKeySourceMeansNoKeys) {
  ASSERT_EQ(InstalledKeySource(), nullptr);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_FALSE(ShiftHeld());
  // With no key source, ReadKey returns 27 at once instead of blocking.
  EXPECT_EQ(ReadKey(), 27);
  WaitForKey(1);  // ends by time
}

}  // namespace
}  // namespace corvane
