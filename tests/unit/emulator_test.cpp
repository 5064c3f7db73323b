// The emulator against its behaviour tables: bytes in, then the cells,
// attributes, cursor, modes and replies that must result. Every case is also
// fed split into two blocks at every position and must come out the same.
#include "screen/emulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

// Drives the emulator through a fixture and records everything it can change. Each test starts
// from a reset screen, settings and session, with a console that only counts beeps and hook
// functions that count scrolls and clears and record notices and replies. Bytes go in through
// Emulate, and Capture then snapshots the cells, cursor, window, reply, counters and modes into an
// Outcome. Verify checks table cases against their expected fields, and the split test compares
// Outcomes by equality. Standalone tests cover the status bar being off, resets, colour settings,
// a null notice hook, two separate emulators, exact mode matching, run writes and hostile input.
constexpr char ESC = 27;

// A console that draws nothing and sets no title. Only Beep has an effect: it counts into beeps,
// so a case can check how many times the emulator rang.
class BeepCounter : public Console {
 public:
  void Present(const ScreenImage&, int, int, CursorSize) override {}
  void Beep() override { ++beeps; }
  void SetTitle(std::string_view) override {}
  // Zeroed by the fixture's Reset and copied into each Outcome by Capture.
  int beeps = 0;
};

// Globals, because the fixture's notice and reply setters take plain function pointers and so
// cannot carry the fixture. Reset zeroes or empties all of them before each case.
int scrollHookCalls = 0;
int clearHookCalls = 0;
// One entry per notice, in call order: the text and the on/off flag passed with it.
std::vector<std::pair<std::string, bool>> notices;

// Installed as screen.ScrollHook by Reset. Example: "top" and then CSI 255B start on terminal row
// 1, so 23 line feeds reach row 24 and the other 232 each scroll once.
void CountScroll() {
  ++scrollHookCalls;
}
void CountClear() {
  ++clearHookCalls;
}
// The text is copied into a std::string because a string_view need not outlive the call.
void RecordNotice(std::string_view text, bool on) {
  notices.emplace_back(std::string(text), on);
}
// Collects every reply byte sent through RecordReply. ReadReply drains it, so each Capture sees
// only what was sent since the last read.
std::string replies;
void RecordReply(std::string_view reply) {
  replies.append(reply);
}

// Everything the emulator can change that a case may look at.
struct Outcome {
  // A full copy of the cells, so an Outcome keeps its picture across a later Reset or more input.
  ScreenImage cells;
  // The column within the window and the terminal row, as WindowColumn and TerminalRow report
  // them.
  int column, row;
  bool pendingWrap;
  uint8_t attr;
  WindowRect window;
  std::string reply;
  // Hook and console counts since the last Reset.
  int scrolls, clears, beeps;
  bool doorway, cursorKeys, originMode, autoWrap, lineDrawing;
  // The defaulted equality compares every field, cells included, so a split that loses any one of
  // these states makes the split test fail.
  bool operator==(const Outcome&) const = default;
};

// Every test starts from Reset's state with console_ installed. TearDown uninstalls the console
// and clears both screen hooks, so the globals point at nothing once the fixture is gone.
class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallConsole(&console_);
    Reset();
  }

  void TearDown() override {
    // console_ is a member and is destroyed with the fixture, so it is uninstalled here first.
    InstallConsole(nullptr);
    screen.ScrollHook = nullptr;
    screen.ClearHook = nullptr;
  }

  // The state of a fresh session: status bar on, window the terminal area.
  void Reset() {
    // The screen and settings are reset first, then the status-bar layout is set up, and only
    // after that is the parser dropped and the emulator reset.
    ResetScreen();
    ResetSettings();
    session.doorwayMode = false;
    // Terminal row 1 sits on screen row 2. The window spans columns 1 to 80 and screen rows 2 to
    // 25, which is terminal rows 1 to 24.
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    // Needed before ResetEmulator because ResetEmulator alone keeps a half-read sequence, as
    // ResetRestoresColoursModesAndTabsButNotTheSequence shows.
    AbandonSequence();
    ResetEmulator();
    // The hooks are installed again on every Reset, since TwoBlocksAtEverySplit and
    // ModesMatchOnlyTheirExactForm call Reset many times within one test.
    screen.ScrollHook = CountScroll;
    screen.ClearHook = CountClear;
    SetEmulatorNotice(RecordNotice);
    SetEmulatorReply(RecordReply);
    // Counters are zeroed after the hooks are installed, and ReadReply is called only to throw
    // away any reply left from before.
    scrollHookCalls = clearHookCalls = 0;
    console_.beeps = 0;
    notices.clear();
    ReadReply();
  }

  // The swap empties the global in the same step, so a reply is returned once and a second call
  // returns an empty string.
  std::string ReadReply() {
    std::string reply;
    reply.swap(replies);
    return reply;
  }

  // Calls ReadReply, so capturing uses up pending replies. A Capture taken before input, as in
  // ModesMatchOnlyTheirExactForm, leaves the next one starting from an empty reply.
  Outcome Capture() {
    return Outcome{screen.cells,       WindowColumn(),      TerminalRow(),
                   screen.PendingWrap, screen.CurrentAttr,  screen.OutputWindow,
                   ReadReply(),        scrollHookCalls,     clearHookCalls,
                   console_.beeps,     session.doorwayMode, emulator.CursorKeyMode,
                   screen.OriginMode,  screen.AutoWrap,     emulator.LineDrawing};
  }

  // The emulator under test, reached by the same names as its methods so
  // the cases read as the board's bytes in order.
  void Emulate(std::string_view text) { emulator_.Emulate(text); }
  void ResetEmulator() { emulator_.ResetEmulator(); }
  void AbandonSequence() { emulator_.AbandonSequence(); }
  // Each setter changes one field of hooks_ and then hands the whole set over again. Setting the
  // reply therefore keeps the notice hook installed, and the other way round.
  void SetEmulatorNotice(void (*notice)(std::string_view, bool)) {
    hooks_.notice = notice;
    emulator_.SetHooks(hooks_);
  }
  void SetEmulatorReply(void (*reply)(std::string_view)) {
    hooks_.reply = reply;
    emulator_.SetHooks(hooks_);
  }

  BeepCounter console_;
  EmulatorHooks hooks_;
  Emulator emulator_;
  // Declared after emulator_, so the member is constructed before State() is called to bind this
  // reference. Cases read and write the emulator's fields through it.
  EmulatorState& emulator = emulator_.State();
};

// Cell at a terminal row (status bar on, so terminal row 1 is screen row 2).
ScreenCell Cell(const Outcome& o, int column, int row) {
  // Terminal row plus 1 gives the screen row, and minus 1 makes it zero-based. Example: column 1
  // of terminal row 1 is index (1 + 1 - 1) * 80 + 0 = 80, the first cell of screen row 2.
  return o.cells[(row + 1 - 1) * 80 + column - 1];
}

// Reads only the character byte of each of length cells starting at column; attributes are checked
// separately in Verify.
std::string Text(const Outcome& o, int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i)
    text.push_back(static_cast<char>(Cell(o, column + i, row).character));
  return text;
}

// One expected run of text on one terminal row, starting at column.
struct Expect {
  int column, row;
  std::string text;
  int attr = -1;  // every cell of the text has it; -1 does not look
};

// One table row. Everything after input is optional, and an unset field does not look, except
// reply.
struct Case {
  const char* name;
  std::string input;
  // Because 0 means "do not look", a case cannot expect column 0 or row 0.
  int column = 0, row = 0;  // expected cursor; 0 does not look
  std::vector<Expect> cells = {};
  // Compared in every case, so leaving it empty means the case must send no reply at all.
  std::string reply = {};
  // Runs after the other checks, with the Outcome and the live emulator state, for things the
  // fields above cannot express.
  std::function<void(const Outcome&, const EmulatorState&)> check = {};
  // Runs after Reset and before any input, in both table tests and again before each split.
  std::function<void()> before = {};
};

std::string Repeat(char c, int n) {
  return std::string(n, c);
}

// Adds ESC [ in front of the parameters. Example: Csi("1;33m") gives seven bytes: ESC, '[', '1',
// ';', '3', '3', 'm'.
std::string Csi(const std::string& p) {
  return std::string(1, ESC) + "[" + p;
}

// A function-local static built on first call, so the Range, the name generator and both tests all
// index the same vector.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {.name = "plain text",
       .input = "Hello",
       .column = 6,
       .row = 1,
       .cells = {{1, 1, "Hello", 7}}},
      {.name = "high bytes and controls are glyphs",
       .input = "\xB0\xDB\x01\x7F",
       .column = 5,
       .row = 1,
       .cells = {{1, 1, "\xB0\xDB\x01\x7F", 7}}},
      {.name = "NUL and bell are dropped",
       .input = std::string("a\0b\ac", 5),
       .column = 4,
       .row = 1,
       .cells = {{1, 1, "abc"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.beeps, 0); }},
      {.name = "line feed keeps the column",
       .input = "ab\ncd",
       .column = 5,
       .row = 2,
       .cells = {{3, 2, "cd"}}},
      {.name = "carriage return and backspace go to the driver",
       .input = "abc\rX\bY",
       .column = 2,
       .row = 1,
       .cells = {{1, 1, "Ybc"}}},
      {.name = "tab to the next stop",
       .input = "\tX\t\tY",
       .column = 26,
       .row = 1,
       .cells = {{9, 1, "X"}, {25, 1, "Y"}}},
      {.name = "tab from column 79 goes to 80",
       .input = Csi("1;79H") + "\tZ",
       .column = 81,
       .row = 1,
       .cells = {{80, 1, "Z"}}},
      {.name = "form feed clears and calls the clear hook",
       .input = "junk\x0cX",
       .column = 2,
       .row = 1,
       .cells = {{1, 1, "X   "}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.clears, 1); }},
      {.name = "colour split anywhere", .input = Csi("1;33m") + "X", .cells = {{1, 1, "X", 0x0E}}},
      {.name = "RGB colour sequences end at their t and set the nearest colour",
       .input = Csi("5;5H") + Csi("1;255;128;0t") + "H" + Csi("0;10;20;30t") + "x" +
                Csi("0;0;0;170t") + "y" + Csi("8;25;80t") + Csi("1;1;2t") + "z",
       .column = 9,
       .row = 5,
       .cells = {{5, 5, "Hx", 0x06}, {7, 5, "yz", 0x16}}},
      {.name = "256 and RGB colours map to the nearest PC colour",
       .input = Csi("38;5;196m") + "a" + Csi("48;5;21m") + "b" + Csi("38:2:0:255:0m") + "c" +
                Csi("38:2::0:0:128m") + "d" + Csi("0;1;38;5;1m") + "e" + Csi("48;2;255;255;255m") +
                "f" + Csi("38;5;244;48;5;232m") + "g",
       .cells = {{1, 1, "a", 0x04},
                 {2, 1, "b", 0x14},
                 {3, 1, "c", 0x1A},
                 {4, 1, "d", 0x11},
                 {5, 1, "e", 0x0C},
                 {6, 1, "f", 0x7C},
                 {7, 1, "g", 0x0F}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.beeps, 0); }},
      {.name = "bad and unknown colour parameters skip only themselves",
       .input = Csi("38;5;999;32m") + "a" + Csi("38;7;31m") + "b" + Csi("33;38;2;255m") + "c" +
                Csi("34;48;5m") + "d" + Csi("4:3;35m") + "e" + Csi("38;2;-5;300;-1m") + "f" +
                Csi("36;38:9:1:2;44m") + "g" + Csi("31;38m") + "h",
       .cells = {{1, 1, "a", 0x02},
                 {2, 1, "b", 0x04},
                 {3, 1, "c", 0x06},
                 {4, 1, "d", 0x01},
                 {5, 1, "e", 0x05},
                 {6, 1, "f", 0x0A},
                 {7, 1, "g", 0x13},
                 {8, 1, "h", 0x14}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.beeps, 0); }},
      {.name = "blink is the attribute's blink bit until 0, 25 or 49",
       .input = Csi("5;44m") + "a" + Csi("25m") + "b" + Csi("5m") + "c" + Csi("49m") + "d" +
                Csi("5m") + "e" + Csi("0m") + "f",
       .cells = {{1, 1, "a", 0x97},
                 {2, 1, "b", 0x17},
                 {3, 1, "c", 0x97},
                 {4, 1, "d", 0x07},
                 {5, 1, "e", 0x87},
                 {6, 1, "f", 0x07}}},
      {.name = "with iCE colours a bright background is the blink bit",
       .input = Csi("48;5;12m") + "a" + Csi("?33h") + Csi("48;5;12m") + "b" + Csi("48;2;0;0;170m") +
                "c" + Csi("0;255;85;85t") + "d" + Csi("?33l") + Csi("0;48;5;12m") + "e",
       .cells = {{1, 1, "a", 0x17},
                 {2, 1, "b", 0x97},
                 {3, 1, "c", 0x17},
                 {4, 1, "d", 0xC7},
                 {5, 1, "e", 0x17}},
       .check = [](const Outcome&,
                   const EmulatorState& emulator) { EXPECT_FALSE(emulator.IceColours); }},
      {.name = "CR abandons a CSI and is not executed",
       .input = "ab" + Csi("\rX"),
       .column = 4,
       .row = 1,
       .cells = {{1, 1, "abX"}}},
      {.name = "escape escape ends the first sequence",
       .input = std::string(2, ESC) + "[1m",
       .cells = {{1, 1, "[1m", 7}}},
      {.name = "escape inside a CSI starts a new one",
       .input = Csi("12") + Csi("32mG"),
       .cells = {{1, 1, "G", 2}}},
      {.name = "abort bytes end a CSI",
       .input = Csi("1 X") + Csi("1<Y") + Csi("1!Z"),
       .cells = {{1, 1, "XYZ", 7}}},
      {.name = "cursor position report", .input = Csi("5;12H") + Csi("6n"), .reply = "\x1b[5;12R"},
      {.name = "device attributes", .input = Csi("c"), .reply = "\x1b[?128;1;2c"},
      {.name = "device attributes with ? answers nothing", .input = Csi("?1;2c"), .reply = ""},
      {.name = "faint keeps the bright colour",
       .input = Csi("1;31m") + Csi("2m") + "X",
       .cells = {{1, 1, "X", 0x0C}}},
      {.name = "all values apply in order",
       .input = Csi("0;1;5;33;44m") + "X",
       .cells = {{1, 1, "X", 0x9E}}},
      {.name = "empty SGR resets",
       .input = Csi("1;31;42m") + Csi("m") + "X",
       .cells = {{1, 1, "X", 0x07}}},
      {.name = "missing field is 0",
       .input = Csi("1;31;42m") + Csi("1;m") + "X",
       .cells = {{1, 1, "X", 0x07}}},
      {.name = "reverse video", .input = Csi("7m") + "X", .cells = {{1, 1, "X", 0x70}}},
      {.name = "underline is the intense colour",
       .input = Csi("1;4m") + "X" + Csi("1m") + "Y",
       .cells = {{1, 1, "X", 0x01}, {2, 1, "Y", 0x09}}},
      {.name = "27, 39 and 49 go back to normal",
       .input = Csi("35;46m") + "a" + Csi("39m") + "b" + Csi("49m") + "c" + Csi("31;41;27m") + "d",
       .cells = {{1, 1, "a", 0x35}, {2, 1, "b", 0x37}, {3, 1, "c", 0x07}, {4, 1, "d", 0x07}}},
      {.name = "unknown SGR beeps once and keeps the colours",
       .input = Csi("32m") + Csi("12m") + "X",
       .cells = {{1, 1, "X", 0x02}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.beeps, 1); }},
      {.name = "numbers keep their sign",
       .input = "keep" + Csi("-1J") + Csi("3;3H") + Csi("-2B") + "x" + Csi("-4;6H") + "y" +
                Csi("32m") + Csi("+1m") + Csi("-1m") + "z" + Csi("-3L") + Csi("-3M") + Csi("-2X"),
       .column = 8,
       .row = 1,
       .cells = {{1, 1, "keep"}, {6, 1, "y"}, {7, 1, "z", 0x0A}, {3, 3, "x"}},
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // -1J is not an erase value the emulator acts on, so the clear hook is not called.
             // +1m reads as 1 and brightens green to 0x0A, while -1m is an unknown SGR value and
             // gives the single beep.
             EXPECT_EQ(o.clears, 0);
             EXPECT_EQ(o.beeps, 1);
           }},
      {.name = "colour map",
       .input = Csi("30;47m") + "0" + Csi("31;46m") + "1" + Csi("32;45m") + "2" + Csi("33;44m") +
                "3" + Csi("34;43m") + "4" + Csi("35;42m") + "5" + Csi("36;41m") + "6" +
                Csi("37;40m") + "7",
       .cells = {{1, 1, "0", 0x70},
                 {2, 1, "1", 0x34},
                 {3, 1, "2", 0x52},
                 {4, 1, "3", 0x16},
                 {5, 1, "4", 0x61},
                 {6, 1, "5", 0x25},
                 {7, 1, "6", 0x43},
                 {8, 1, "7", 0x07}}},
      {.name = "line drawing after a designation",
       .input = std::string(1, ESC) + ")0\x0elqqk\x0fq",
       .cells = {{1, 1,
                  "\xDA\xC4\xC4\xBF"
                  "q"}}},
      {.name = "every line-drawing letter",
       .input = std::string(1, ESC) + "(0\x0ejklmnqtuvwx~a",
       .cells = {{1, 1,
                  "\xD9\xBF\xDA\xC0\xC5\xC4\xC3\xB4\xC1\xC2\xB3\xFE"
                  "a"}}},
      {.name = "lone SO leaves letters alone", .input = "\x0elqqk", .cells = {{1, 1, "lqqk"}}},
      {.name = "ESC ( B ends line drawing but keeps SO armed",
       .input = std::string(1, ESC) + ")0\x0eq" + ESC + "(Bq\x0eq",
       .cells = {{1, 1, "\xC4q\xC4"}}},
      {.name = "SGR 11 ends line drawing",
       .input = std::string(1, ESC) + ")0\x0eq" + Csi("11m") + "q",
       .cells = {{1, 1, "\xC4q"}}},
      {.name = "repeat uses the byte as received",
       .input = std::string(1, ESC) + ")0\x0eq" + Csi("3b") + "\x0fx" + Csi("2b") + Csi("0b") +
                Csi("150b"),
       .column = 8,
       .row = 1,
       .cells = {{1, 1, "\xC4qqqxxx"}}},
      {.name = "hash sequence swallows one byte",
       .input = std::string(1, ESC) + "#8X",
       .cells = {{1, 1, "X"}}},
      {.name = "unknown escape drops the byte",
       .input = std::string(1, ESC) + "QX",
       .column = 2,
       .cells = {{1, 1, "X"}}},
      {.name = "scrolls as far as 255 line feeds reach",
       .input = "top" + Csi("255B"),
       .column = 4,
       .row = 24,
       .cells = {{1, 1, "   "}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.scrolls, 255 - 23); }},
      {.name = "CSI D does not move past column 1",
       .input = Csi("1;5H") + Csi("5D") + "a" + Csi("2;6H") + Csi("5D") + "b" + Csi("81D") + "c",
       .cells = {{5, 1, "a"}, {1, 2, "bc"}}},
      {.name = "doorway mode on",
       .input = Csi("=255h"),
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // Turning doorway mode on sends exactly one notice, carrying this text and true.
             EXPECT_TRUE(o.doorway);
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_EQ(notices[0].first, "doorway mode is");
             EXPECT_TRUE(notices[0].second);
           }},
      {.name = "doorway mode off",
       .input = Csi("=255l"),
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // before starts the mode on, so =255l turns it off and notifies with false.
             EXPECT_FALSE(o.doorway);
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_FALSE(notices[0].second);
           },
       .before = [] { session.doorwayMode = true; }},
      {.name = "modes must match exactly",
       .input = Csi("?1h") + Csi("?6h") + Csi("?7l") + Csi("?1;6h") + Csi("=25h"),
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // ?1h, ?6h and ?7l each take effect on their own. =25h is not doorway mode, which
             // needs exactly =255, so doorway mode stays off.
             EXPECT_TRUE(o.cursorKeys);
             EXPECT_TRUE(o.originMode);
             EXPECT_FALSE(o.autoWrap);
             EXPECT_FALSE(o.doorway);
           }},
      {.name = "without autowrap the row keeps its first 80",
       .input = Csi("?7l") + Repeat('a', 80) + Repeat('b', 10),
       .cells = {{80, 1, "a"}, {1, 2, " "}}},
      {.name = "erase above on terminal row 1 clears nothing",
       .input = "keep" + Csi("1J"),
       .column = 5,
       .row = 1,
       .cells = {{1, 1, "keep"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.clears, 1); }},
      {.name = "erase below clears the whole row and below",
       .input = "r1\nr2\nr3" + Csi("2;2H") + Csi("0J"),
       .column = 2,
       .row = 2,
       .cells = {{1, 1, "r1"}, {3, 2, "  "}, {5, 3, "  "}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.clears, 1); }},
      {.name = "erase above keeps the cursor's row",
       .input = "r1\r\nr2\r\nr3" + Csi("2;2H") + Csi("1J"),
       .column = 2,
       .row = 2,
       .cells = {{1, 1, "  "}, {1, 2, "r2"}, {1, 3, "r3"}}},
      {.name = "erase ends the scrolling region and is what CSI u returns to",
       .input = Csi("3;6r") + Csi("4;7H") + Csi("0J") + Csi("1;1H") + Csi("u"),
       .column = 7,
       .row = 4,
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // After 3;6r the window is terminal rows 3 to 6. Then 0J returns the window to the
             // whole terminal area, and CSI u brings the cursor back to row 4, column 7, where the
             // erase happened.
             EXPECT_EQ(o.window, (WindowRect{1, 2, 80, 25}));
           }},
      {.name = "erase all clears the window",
       .input = "abc" + Csi("2J") + "X",
       .column = 2,
       .row = 1,
       .cells = {{1, 1, "X  "}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.clears, 1); }},
      {.name = "erase with another value does nothing",
       .input = "abc" + Csi("3J"),
       .cells = {{1, 1, "abc"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.clears, 0); }},
      {.name = "erase line",
       .input = "abcdef" + Csi("1;3H") + Csi("1K"),
       .column = 3,
       .cells = {{1, 1, "ab    "}}},
      {.name = "unsupported code report",
       .input = Csi("33m") + "a" + Csi("x") + "b",
       .column = 2,
       .row = 5,
       .cells = {{1, 2, "UNSUPPORTED ANSI CODE: [x]", 7},
                 {1, 3, "please report to zorbit!", 7},
                 {1, 5, "b", 7}}},
      {.name = "CSI C from column 80 goes to the next row",
       .input = Csi("3;80H") + Csi("3C"),
       .column = 4,
       .row = 4},
      {.name = "CSI C with the wrap pending wraps first",
       .input = Repeat('=', 80) + Csi("5C") + "Z",
       .column = 7,
       .row = 2,
       .cells = {{80, 1, "="}, {1, 2, "     Z"}}},
      {.name = "CSI C with the wrap pending on the bottom row scrolls",
       .input = Csi("24;1H") + Repeat('#', 80) + Csi("2a") + "Z",
       .column = 4,
       .row = 24,
       .cells = {{1, 23, "##"}, {1, 24, "  Z"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.scrolls, 1); }},
      {.name = "CSI C with the wrap pending below the region scrolls the region",
       .input = Csi("5;10r") + Csi("20;1H") + Repeat('#', 80) + Csi("2C") + "Z",
       .column = 4,
       .row = 10,
       .cells = {{1, 20, "##"}, {1, 10, "  Z"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.scrolls, 1); }},
      {.name = "CSI C stops at column 80",
       .input = Csi("10;70H") + Csi("30C") + "Z" + Csi("200C"),
       .column = 80,
       .row = 11,
       .cells = {{80, 10, "Z"}}},
      {.name = "moves past the edges are clamped",
       .input = Csi("5;5H") + Csi("99A") + "a" + Csi("200G") + "b" + Csi("70G") + Csi("99d") + "c" +
                Csi("99999999999999999999C") + Csi("0G") + "d",
       .cells = {{5, 1, "a"}, {80, 1, "b"}, {70, 24, "c"}, {1, 24, "d"}}},
      {.name = "CSI H bounds",
       .input = Csi("5;5H") + Csi("26;1H") + "a" + Csi("4;81H") + "b" + Csi("25;3H") + "c" +
                Csi("7H") + "d" + Csi("8;0H") + "e",
       .cells = {{5, 5, "a"}, {6, 5, "b"}, {3, 24, "c"}, {1, 7, "d"}, {1, 8, "e"}}},
      {.name = "escape moves",
       .input = Csi("5;5H") + ESC + "A" + "a" + ESC + "B" + ESC + "B" + "b" + ESC + "C" + "c" +
                ESC + "H" + ESC + "A" + "d",
       .cells = {{5, 4, "a"}, {6, 6, "b"}, {8, 6, "c"}, {1, 1, "d"}}},
      {.name = "save and restore with escape 7 and 8",
       .input = Csi("3;4H") + Csi("32m") + ESC + "7" + Csi("31m") + Csi("9;9H") + ESC + "8" + "X",
       .cells = {{4, 3, "X", 0x02}}},
      {.name = "CSI s and u keep the colour",
       .input = Csi("3;4H") + Csi("s") + Csi("31m") + Csi("9;9H") + Csi("u") + "X",
       .cells = {{4, 3, "X", 0x04}}},
      {.name = "restore brings back the pending wrap",
       .input = Repeat('a', 80) + Csi("s") + Csi("5;5H") + Csi("u") + "b",
       .cells = {{1, 2, "b"}}},
      {.name = "index scrolls the window and keeps the cursor",
       .input = "one\r\ntwo" + std::string(1, ESC) + "D",
       .column = 4,
       .row = 2,
       .cells = {{1, 1, "two"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.scrolls, 1); }},
      {.name = "reverse index scrolls down and homes",
       .input = "one" + std::string(1, ESC) + "M",
       .column = 1,
       .row = 1,
       .cells = {{1, 1, "   "}, {1, 2, "one"}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.scrolls, 0); }},
      {.name = "escape E starts a new line",
       .input = "ab" + std::string(1, ESC) + "Ec",
       .column = 2,
       .row = 2,
       .cells = {{1, 2, "c"}}},
      {.name = "scrolling region",
       .input = Csi("5;10r"),
       .column = 1,
       .row = 5,
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // Terminal rows 5 to 10 become screen rows 6 to 11, because terminal row 1 is screen
             // row 2. The window keeps its full width, and the cursor goes to the region's top
             // row.
             EXPECT_EQ(o.window, (WindowRect{1, 6, 80, 11}));
           }},
      {.name = "origin mode honours rows outside the region and clamps to the screen",
       .input = Csi("5;10r") + Csi("?6h") + Csi("2;3H") + "X" + Csi("19;1H") + "Y" + Csi("21;1H") +
                "Z" + Csi("-2;5H") + "W" + Csi("9A") + "V" + Csi("99;1H") + "U",
       .column = 8,
       .row = 1,
       .cells = {{3, 6, "X"}, {1, 23, "Y"}, {1, 24, "Z"}, {5, 2, "W"}, {6, 1, "VU"}}},
      {.name = "origin mode moves from the cursor's row keep the row",
       .input = Csi("5;10r") + Csi("?6h") + Csi("3;10H") + Csi("2C") + "a" + Csi("3D") + "b" +
                Csi("20G") + "c" + "\td" + ESC + "Ce" + Csi("A") + "f" + ESC + "Bg" + ESC + "Ah" +
                Csi("2a") + "i" + Csi("e") + "j" + Csi("3;80H") + Csi("2C") + "k" + Csi("2X") + "l",
       .column = 5,
       .row = 8,
       .cells = {{10, 7, "b a"},
                 {20, 7, "c"},
                 {25, 7, "d e g"},
                 {28, 6, "f h  i"},
                 {34, 7, "j"},
                 {1, 8, "  kl "}}},
      {.name = "a move to column 81 leaves the wrap pending",
       .input = Csi("2;75H") + Csi("6C") + "a" + Csi("4;70H") + Csi("11a") + "b" + Csi("6;1H") +
                Csi("81G") + "c" + Csi("8;80H") + ESC + "Cd" + Csi("10;80H") + Csi("80C") + "e" +
                Csi("13;1H") + Repeat('=', 80) + ESC + "Cf",
       .column = 2,
       .row = 14,
       .cells = {{80, 2, " "},
                 {1, 3, "a"},
                 {80, 4, " "},
                 {1, 5, "b"},
                 {80, 6, " "},
                 {1, 7, "c"},
                 {80, 8, " "},
                 {1, 9, "d"},
                 {80, 11, " "},
                 {1, 12, "e"},
                 {80, 13, "="},
                 {1, 14, "f"}}},
      {.name = "beyond column 81 moves right stay and CSI D can land on 81",
       .input = Csi("?7l") + Repeat('a', 80) + "bb" + ESC + "C" + Csi("5C") + Csi("6n") +
                Csi("2D") + Csi("?7h") + "Z",
       .column = 2,
       .row = 2,
       .cells = {{80, 1, "a"}, {1, 2, "Z"}},
       .reply = "\x1b[1;83R"},
      {.name = "region that does not fit is ignored",
       .input = Csi("5;10r") + Csi("20;30r"),
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // 20;30r reaches past terminal row 24, so it is dropped and the earlier 5;10r window
             // stays in place.
             EXPECT_EQ(o.window, (WindowRect{1, 6, 80, 11}));
           }},
      {.name = "CSI r without fields resets the region",
       .input = Csi("5;10r") + Csi("r"),
       .column = 1,
       .row = 1,
       .check =
           [](const Outcome& o, const EmulatorState&) {
             // A CSI r with no fields restores the full terminal area, screen rows 2 to 25, and
             // puts the cursor at 1,1.
             EXPECT_EQ(o.window, (WindowRect{1, 2, 80, 25}));
           }},
      {.name = "insert lines",
       .input = "r1\r\nr2\r\nr3" + Csi("2;1H") + Csi("32;41m") + Csi("L"),
       .column = 1,
       .row = 2,
       .cells = {{1, 1, "r1"}, {1, 2, "  ", 7}, {1, 3, "r2"}, {1, 4, "r3"}}},
      {.name = "delete lines",
       .input = "r1\r\nr2\r\nr3\r\nr4" + Csi("2;1H") + Csi("2M"),
       .cells = {{1, 1, "r1"}, {1, 2, "r4"}, {1, 3, "  "}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.scrolls, 0); }},
      {.name = "delete many lines",
       .input = "r1\r\nr2" + Csi("1;1H") + Csi("999999M"),
       .cells = {{1, 1, "  "}, {1, 2, "  "}}},
      {.name = "erase characters",
       .input = "abcdef" + Csi("1;2H") + Csi("3X"),
       .column = 2,
       .row = 1,
       .cells = {{1, 1, "a   ef"}}},
      {.name = "erase characters is at most 80",
       .input = Csi("2;1H") + "x" + Csi("1;1H") + Csi("500X"),
       .column = 1,
       .row = 1,
       .cells = {{1, 2, "x"}}},
      {.name = "ignored finals",
       .input = "ab" + Csi("5@") + Csi("P") + Csi("g") + Csi("p") + "c",
       .cells = {{1, 1, "abc"}}},
      {.name = "G with = does nothing",
       .input = Csi("1;5H") + Csi("=3G") + "x",
       .cells = {{5, 1, "x"}}},
      {.name = "any byte from @ to ~ ends a sequence; unknown finals do nothing",
       .input = Csi("3y;4H") + Csi("2`") + Csi("5~") + Csi("1{") + Csi("7[") + Csi("3S") +
                Csi("2T") + Csi("1Z") + "x",
       .column = 5,
       .row = 1,
       .cells = {{1, 1, ";4Hx", 7}, {1, 2, " "}},
       .check = [](const Outcome& o, const EmulatorState&) { EXPECT_EQ(o.beeps, 0); }},
  };
  return cases;
}

// The parameter is an index into Cases(), so the table stays a single static vector and each test
// looks its case up.
class EmulatorTableTest : public EmulatorTest, public ::testing::WithParamInterface<size_t> {};

// Text is checked before attributes, so a wrong character is reported even when attr is -1. The
// attribute loop then checks every cell of the run, one by one.
void Verify(const Case& c, const Outcome& o, const EmulatorState& emulator) {
  if (c.column != 0) {
    EXPECT_EQ(o.column, c.column) << "cursor column";
  }
  if (c.row != 0) {
    EXPECT_EQ(o.row, c.row) << "cursor row";
  }
  for (const Expect& e : c.cells) {
    EXPECT_EQ(Text(o, e.column, e.row, static_cast<int>(e.text.size())), e.text)
        << "at column " << e.column << ", row " << e.row;
    if (e.attr < 0) continue;
    for (size_t i = 0; i < e.text.size(); ++i) {
      EXPECT_EQ(Cell(o, e.column + static_cast<int>(i), e.row).attribute, e.attr)
          << "attribute at column " << e.column + i << ", row " << e.row;
    }
  }
  // Not guarded like the others, so a case with no reply requires that nothing was sent.
  EXPECT_EQ(o.reply, c.reply);
  if (c.check) c.check(o, emulator);
}

// before runs after SetUp's Reset, so any state it sets, such as doorway mode on, is in place for
// the first byte.
TEST_P(EmulatorTableTest, OneBlock) {
  const Case& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  if (c.before) c.before();
  Emulate(c.input);
  Verify(c, Capture(), emulator);
}

// The whole input is fed once to get the reference Outcome, and then each split is compared with
// it. split runs from 1 to size - 1, so both blocks are non-empty. Example: Csi("1;33m") + "X" is
// 8 bytes and gives 7 splits, from "ESC | [1;33mX" to "ESC[1;33m | X".
TEST_P(EmulatorTableTest, TwoBlocksAtEverySplit) {
  const Case& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  if (c.before) c.before();
  Emulate(c.input);
  Outcome whole = Capture();
  for (size_t split = 1; split < c.input.size(); ++split) {
    // Capture does not undo what the input did, so every split needs a fresh Reset and another run
    // of before.
    Reset();
    if (c.before) c.before();
    Emulate(std::string_view(c.input).substr(0, split));
    Emulate(std::string_view(c.input).substr(split));
    // ASSERT stops the test at the first split that differs, and the message names it.
    ASSERT_TRUE(Capture() == whole) << "split after byte " << split;
  }
}

// Test names may use only letters, digits and underscores, so every other character becomes '_'.
// Example: "CSI H bounds" becomes "CSI_H_bounds".
INSTANTIATE_TEST_SUITE_P(Table, EmulatorTableTest, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = Cases()[info.param].name;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// With the status bar off, terminal row 1 is screen row 1, so 25;80 is the last cell, index 24 *
// 80 + 79 = 1999. Writing Z there leaves the cursor at column 81, and the report gives 25;81.
TEST_F(EmulatorTest, StatusBarOffUsesTheWholeScreen) {
  screen.TerminalTop = 1;
  SetWindow(1, 1, 80, 25);
  Emulate(Csi("25;80H") + "Z" + Csi("6n"));
  EXPECT_EQ(screen.cells[24 * 80 + 79].character, 'Z');
  EXPECT_EQ(ReadReply(), "\x1b[25;81R");
}

// The half-read ESC [ 12 survives ResetEmulator. The later ";1HX" completes it as 12;1H, putting X
// on terminal row 12, which is screen row 13 at index 12 * 80.
TEST_F(EmulatorTest, ResetRestoresColoursModesAndTabsButNotTheSequence) {
  Emulate(Csi("1;31m") + Csi("?1h") + Csi("?6h") + Csi("?7l") + ESC + ")0\x0e" + ESC + "[12");
  // The tab stops are cleared by hand, so ResetEmulator has something to restore.
  emulator.TabStops.fill(false);
  ResetEmulator();
  EXPECT_EQ(emulator.Fg, 7);
  EXPECT_EQ(emulator.Bg, 0);
  EXPECT_FALSE(emulator.Bold);
  EXPECT_FALSE(emulator.LineDrawing);
  EXPECT_FALSE(emulator.SoArmed);
  EXPECT_FALSE(emulator.CursorKeyMode);
  EXPECT_FALSE(screen.OriginMode);
  EXPECT_TRUE(screen.AutoWrap);
  EXPECT_EQ(emulator.LastChar, ' ');
  EXPECT_EQ(screen.CurrentAttr, 7);
  EXPECT_EQ(emulator.TabStops, DefaultTabStops());
  EXPECT_TRUE(emulator.CsiSeen);
  Emulate(";1HX");
  EXPECT_EQ(screen.cells[12 * 80].character, 'X');
}

// These settings take the place of the normal and intense colours. Plain text gets 0x02, underline
// (SGR 4) gets the intense 0x05, and reverse moves the normal colour into the background, giving
// 0x20. Indices 80 to 82 are columns 1 to 3 of terminal row 1.
TEST_F(EmulatorTest, NormalAndIntenseColoursComeFromTheSettings) {
  settings.vt100NormalColor = 2;
  settings.vt100IntenseColor = 5;
  Emulate(Csi("m") + "a" + Csi("4m") + "b" + Csi("0;7m") + "c");
  EXPECT_EQ(screen.cells[80].attribute, 0x02);
  EXPECT_EQ(screen.cells[81].attribute, 0x05);
  EXPECT_EQ(screen.cells[82].attribute, 0x20);
}

// With the notice hook set to null, =255h still switches doorway mode, and no notice is recorded.
TEST_F(EmulatorTest, NoNoticeRoutineIsFine) {
  SetEmulatorNotice(nullptr);
  Emulate(Csi("=255h"));
  EXPECT_TRUE(session.doorwayMode);
}

// Each emulator keeps its own parser, modes, colours and hooks: a sequence
// left half read in one, or a mode one of them sets, never shows in the
// other, and each reply goes to its own emulator's hook.
TEST_F(EmulatorTest, TwoEmulatorsShareNoState) {
  std::string repliesA, repliesB;
  // Each reply hook here is a lambda that captures its own string, unlike the fixture's
  // function-pointer hooks.
  Emulator a(EmulatorHooks{{}, [&repliesA](std::string_view r) { repliesA.append(r); }});
  Emulator b(EmulatorHooks{{}, [&repliesB](std::string_view r) { repliesB.append(r); }});
  a.ResetEmulator();
  b.ResetEmulator();
  // This leaves a inside ESC [ 6, with line drawing on and bold set from SGR 1 with 31. b turns on
  // iCE colours and asks for device attributes.
  a.Emulate(Csi("?1h") + Csi("1;31m") + ESC + ")0\x0e" + ESC + "[6");
  b.Emulate(Csi("?33h") + Csi("c"));
  EXPECT_TRUE(a.State().CursorKeyMode);
  EXPECT_FALSE(b.State().CursorKeyMode);
  EXPECT_FALSE(a.State().IceColours);
  EXPECT_TRUE(b.State().IceColours);
  EXPECT_TRUE(a.State().LineDrawing && a.State().CsiSeen && a.State().Bold);
  EXPECT_FALSE(b.State().LineDrawing || b.State().CsiSeen || b.State().Bold);
  // SGR 31 maps to 4 in this emulator's colour map (see the colour map case), and bold adds 8,
  // giving 12.
  EXPECT_EQ(a.State().Fg, 12);
  EXPECT_EQ(b.State().Fg, 7);
  a.Emulate("n");  // ends a's sequence: a cursor report from a alone
  EXPECT_EQ(repliesB, "\x1b[?128;1;2c");
  // Only the start and the end of a's report are checked, since its row and column depend on where
  // the cursor stands after both emulators ran.
  EXPECT_EQ(repliesA.rfind("\x1b[", 0), 0u);
  EXPECT_EQ(repliesA.back(), 'R');
  EXPECT_TRUE(ReadReply().empty());  // the fixture's emulator heard nothing
}

// A mode is switched only by its exact parameter text. Values are read into
// numbers as they arrive, and "?07", "?+7" and "?7" all read 7: the odd forms
// must still change nothing, whichever way the mode stands. Each input is also
// fed split at every position.
TEST_F(EmulatorTest, ModesMatchOnlyTheirExactForm) {
  // A mode's marker and digits, and a pointer to the flag it switches, whether that flag lives in
  // the emulator state, the screen or the session.
  struct Mode {
    char marker;
    std::string number;
    bool* flag;
  };
  const std::vector<Mode> modes = {
      {'?', "1", &emulator.CursorKeyMode}, {'?', "6", &screen.OriginMode},
      {'?', "7", &screen.AutoWrap},        {'?', "33", &emulator.IceColours},
      {'=', "255", &session.doorwayMode},
  };
  // Sets all five flags at once, so each run starts from all-off or all-on.
  auto setAll = [&](bool on) {
    for (const Mode& m : modes) *m.flag = on;
  };
  // Reads the five flags in the order of modes, so index which in the result belongs to
  // modes[which].
  auto flags = [&] {
    std::vector<bool> state;
    for (const Mode& m : modes) state.push_back(*m.flag);
    return state;
  };
  // Runs `params` with each final from both starting states; `expect` gets
  // the flags from before and the final.
  auto run = [&](const std::string& params,
                 const std::function<void(std::vector<bool>, char)>& expect) {
    // Both finals are tried from both starting states, so any flag a form switches shows up in at
    // least one of the four combinations.
    const std::string inputs[] = {Csi(params + "h"), Csi(params + "l")};
    for (const std::string& input : inputs) {
      for (bool start : {false, true}) {
        // At split 0 the whole input goes in as one block through the second Emulate; from 1
        // onward it is fed as two blocks.
        for (size_t split = 0; split < input.size(); ++split) {
          SCOPED_TRACE("ESC[" + input.substr(2) + " from " + (start ? "on" : "off") + ", split " +
                       std::to_string(split));
          Reset();
          setAll(start);
          const std::vector<bool> before = flags();
          // Taken after setAll, so its flags are the starting ones, and any reply left from before
          // has already been drained.
          const Outcome untouched = Capture();
          if (split > 0) Emulate(std::string_view(input).substr(0, split));
          Emulate(std::string_view(input).substr(split));
          Outcome after = Capture();
          // The flags are looked at on their own; nothing else may change.
          after.doorway = untouched.doorway;
          // The other mode fields are copied over the same way, so only the cells, cursor, window,
          // reply, counters, attribute and line drawing are compared.
          after.cursorKeys = untouched.cursorKeys;
          after.originMode = untouched.originMode;
          after.autoWrap = untouched.autoWrap;
          EXPECT_TRUE(after == untouched) << "the screen, cursor or replies changed";
          // input.back() is the final byte, 'h' or 'l'.
          expect(before, input.back());
        }
      }
    }
  };

  for (size_t which = 0; which < modes.size(); ++which) {
    const Mode& m = modes[which];
    // For example "?1" or "=255": the marker followed by the digits with nothing else.
    const std::string exact = m.marker + m.number;
    run(exact, [&](std::vector<bool> before, char final) {
      std::vector<bool> expected = before;
      // Only this mode's own flag follows the final, and the others keep their start. Example: ?6h
      // from all-off leaves only OriginMode on.
      expected[which] = final == 'h';
      EXPECT_EQ(flags(), expected);
      // Only doorway mode sends a notice; the other four must stay silent.
      if (m.flag == &session.doorwayMode) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(std::string("doorway mode is"), final == 'h'));
      } else {
        EXPECT_TRUE(notices.empty());
      }
    });

    // The other of '?' and '=', used to check that the digits under the wrong marker do nothing.
    const char other = m.marker == '?' ? '=' : '?';
    const std::vector<std::string> odd = {
        m.marker + ("0" + m.number),          // leading zero
        m.marker + ("000" + m.number),        //
        m.marker + ("+" + m.number),          // plus sign
        m.marker + ("+0" + m.number),         //
        m.marker + ("-" + m.number),          // minus sign
        m.marker + (m.number + "0"),          // a longer number
        m.marker + (m.number + ";"),          // a second, empty parameter
        m.marker + (";" + m.number),          //
        m.marker + (m.number + ":1"),         // a sub-parameter
        m.marker + (m.number + "."),          // a stray byte
        std::string(2, m.marker) + m.number,  // the marker twice
        m.marker + (m.number + m.marker),     // the marker after the number
        m.number,                             // no marker
        other + m.number,                     // the other marker
        '>' + m.number,                       //
    };
    for (const std::string& params : odd) {
      // The final is ignored here: from either start and with either final, every flag and the
      // notices must stay as they were.
      run(params, [&](std::vector<bool> before, char) {
        EXPECT_EQ(flags(), before);
        EXPECT_TRUE(notices.empty());
      });
    }
  }
  // Modes this emulator does not keep, the cursor's visibility among them.
  for (const char* params : {"?25", "?4", "?1049", "?0", "?", "4", "20", "=25", "=0", ""}) {
    run(params, [&](std::vector<bool> before, char) {
      EXPECT_EQ(flags(), before);
      EXPECT_TRUE(notices.empty());
    });
  }
}

TEST_F(EmulatorTest, LongTextAndLongRunsAreWrittenWhole) {
  std::string text;
  // 24 rows of 80 exactly fill terminal rows 1 to 24. A must still be on screen row 2, so the test
  // requires that the last write does not scroll.
  for (int row = 0; row < 24; ++row) text += Repeat(static_cast<char>('A' + row), 80);
  Emulate(text);
  for (int row = 0; row < 24; ++row) {
    // Each row's letter must be at both ends of its screen row, indices (row + 1) * 80 and (row +
    // 1) * 80 + 79.
    EXPECT_EQ(screen.cells[(row + 1) * 80].character, 'A' + row);
    EXPECT_EQ(screen.cells[(row + 1) * 80 + 79].character, 'A' + row);
  }
  // From home, 600 cells fill screen indices 80 to 679. The checks at 80 and at 7 * 80 + 39 = 599
  // are the run's first cell and one well inside it, and both must hold the mapped byte rather
  // than q.
  std::string drawn = std::string(1, ESC) + ")0\x0e" + Csi("H") + Repeat('q', 600);
  Emulate(drawn);
  EXPECT_EQ(screen.cells[1 * 80].character, 0xC4);
  EXPECT_EQ(screen.cells[7 * 80 + 39].character, 0xC4);
}

// Text is copied a run at a time, many cells in one step where it can: for
// every run length, ending at the block's end or inside it, in the middle of
// a row or at the screen's last cell, only the run's own cells change.
TEST_F(EmulatorTest, ARunOfTextChangesOnlyItsOwnCells) {
  // Characters cycle every 90 from '!' and attributes every 7, so neighbouring cells differ and
  // any stray write changes the picture.
  ScreenImage pattern;
  for (size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = ScreenCell{static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(0x10 + i % 7)};
  struct Place {
    // Place{0, 24} puts the run's last cell at column 80 of row 24, the screen's final cell.
    int column, row;  // where the run starts; 0 as column: ending at column 80
  };
  for (Place place : {Place{1, 1}, Place{37, 12}, Place{0, 24}}) {
    for (int length = 1; length <= 20; ++length) {
      for (bool blockGoesOn : {false, true}) {
        SCOPED_TRACE("row " + std::to_string(place.row) + ", length " + std::to_string(length) +
                     (blockGoesOn ? ", block goes on" : ", block ends"));
        Reset();
        ShowImage(pattern);
        // Example: a run of length 20 at Place{0, 24} starts at column 61 and ends at index 24 *
        // 80 + 79 = 1999.
        const int column = place.column == 0 ? 81 - length : place.column;
        Emulate(Csi(std::to_string(place.row) + ";" + std::to_string(column) + "H"));
        std::string run;
        for (int i = 0; i < length; ++i) run.push_back(static_cast<char>('a' + i));
        // Sixteen more bytes that draw nothing.
        Emulate(blockGoesOn ? run + Csi("0m") + Csi("0m") + Csi("0m") + Csi("0m") : run);
        ScreenImage expected = pattern;
        // row is a terminal row, which is screen row row + 1, so its zero-based start is row * 80.
        // Example: 12;37 gives 12 * 80 + 36 = 996.
        const size_t first = static_cast<size_t>(place.row) * 80 + (column - 1);
        for (int i = 0; i < length; ++i)
          expected[first + i] = ScreenCell{static_cast<uint8_t>(run[i]), 7};
        // The whole picture is compared, so a write one cell early or late, or past the screen's
        // end, fails.
        EXPECT_EQ(screen.cells, expected);
      }
    }
  }
}

// Input no board should send: nothing may crash or land outside the screen,
// and the emulator must still work afterwards.
TEST_F(EmulatorTest, HostileInput) {
  const std::vector<std::string> inputs = {
      Csi(Repeat('1', 400) + "m"),
      Csi(Repeat(';', 300) + "H"),
      Csi("4294967296;4294967297H"),
      Csi("99999999999999999999999999B"),
      Csi("99999999999999999999r"),
      Csi("2147483647;2147483647r"),
      Csi("0;200H") + Csi("200;0H") + Csi("-5A") + Csi("-5;-5H"),
      Csi("2147483647L") + Csi("2147483647M") + Csi("2147483647b") + Csi("2147483647X"),
      std::string(1, ESC) + "[" + Repeat('?', 1000),
      "\x0e\x0e\x0f\x0e",
  };
  // Each input is fed in turn, so a half-read sequence from one runs on into the next.
  for (const std::string& input : inputs) Emulate(input);
  std::string all;
  // Every byte value from 0 to 255, fed eight times, so each control, escape and final byte
  // arrives in whatever parser state the earlier input left.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int i = 0; i < 8; ++i) Emulate(all);
  // The cursor must stay within screen rows 1 to 25 and columns 1 to 81, where 81 is where the
  // cursor stands after writing column 80.
  EXPECT_GE(screen.cursorRow, 1);
  EXPECT_LE(screen.cursorRow, 25);
  EXPECT_GE(screen.cursorColumn, 1);
  EXPECT_LE(screen.cursorColumn, 81);
  // This drops any half-read sequence and restores colours and modes. CSI r then restores the full
  // window and CSI H homes, so "ok" must start at screen index 80.
  AbandonSequence();
  ResetEmulator();
  Emulate(Csi("r") + Csi("H") + "ok");
  EXPECT_EQ(screen.cells[80].character, 'o');
}

}  // namespace
}  // namespace corvane
