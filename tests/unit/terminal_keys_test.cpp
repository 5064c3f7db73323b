/*
 * Checks the translation of terminal input into PC keyboard keys, where a PcKey holds a character
 * byte or a scan code together with a shift flag. MapCursesKey starts from curses key names,
 * MapAltCharacter from characters typed after Esc, MapCharacter from Unicode characters, giving
 * CP437 bytes, and MapEscapeSequence from raw sequences curses left undecoded. KeyDecoder combines
 * these: it is fed characters, curses key names and time-outs, holds an Esc sequence open until it
 * completes or times out, and passes bracketed paste through as characters. It hands out the
 * resulting bytes one at a time, with the shift state of the key each came from. The last test
 * checks the table's names against curses itself.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Renders a key as its bytes joined by commas, "none" when it has no bytes, and "+shift" when
// shift is set, so a failed EXPECT_EQ prints readable text. For example, bytes 0 and 72 with shift
// give "0,72+shift".
std::string Describe(const PcKey& key) {
  std::string text;
  for (int i = 0; i < key.count; ++i) text += (i ? "," : "") + std::to_string(key.bytes[i]);
  if (key.count == 0) text = "none";
  return key.shift ? text + "+shift" : text;
}

struct NamedCase {
  const char* input;
  PcKey expected;
};

// Function keys above 12 come in banks of 12, as the table's comments mark: 13-24 Shift, 25-36
// Ctrl, 37-48 Ctrl-Shift, 49-60 Alt and 61-63 Alt-Shift; 0 and 64 give none. For kXXX names, no
// trailing digit means Shift, 3 Alt, 5 Ctrl and 6 Ctrl-Shift. Ctrl-Alt (7) and a non-digit suffix
// give none.
TEST(MapCursesKeyTest, KeysByName) {
  const NamedCase cases[] = {
      {"KEY_UP", PcKey::Scan(72)},
      {"KEY_DOWN", PcKey::Scan(80)},
      {"KEY_LEFT", PcKey::Scan(75)},
      {"KEY_RIGHT", PcKey::Scan(77)},
      {"KEY_HOME", PcKey::Scan(71)},
      {"KEY_END", PcKey::Scan(79)},
      {"KEY_PPAGE", PcKey::Scan(73)},
      {"KEY_NPAGE", PcKey::Scan(81)},
      {"KEY_IC", PcKey::Scan(82)},
      {"KEY_DC", PcKey::Scan(83)},
      {"KEY_B2", PcKey::Scan(76)},
      {"KEY_F(1)", PcKey::Scan(59)},
      {"KEY_F(10)", PcKey::Scan(68)},
      {"KEY_F(11)", PcKey::Scan(133)},
      {"KEY_F(12)", PcKey::Scan(134)},
      {"KEY_F(13)", PcKey::Scan(84, true)},   // Shift-F1
      {"KEY_F(22)", PcKey::Scan(93, true)},   // Shift-F10
      {"KEY_F(24)", PcKey::Scan(136, true)},  // Shift-F12
      {"KEY_F(25)", PcKey::Scan(94)},         // Ctrl-F1
      {"KEY_F(35)", PcKey::Scan(137)},        // Ctrl-F11
      {"KEY_F(37)", PcKey::Scan(94, true)},   // Ctrl-Shift-F1
      {"KEY_F(49)", PcKey::Scan(104)},        // Alt-F1
      {"KEY_F(58)", PcKey::Scan(113)},        // Alt-F10
      {"KEY_F(60)", PcKey::Scan(140)},        // Alt-F12
      {"KEY_F(63)", PcKey::Scan(106, true)},  // Alt-Shift-F3
      {"KEY_F(64)", PcKey::None()},
      {"KEY_F(0)", PcKey::None()},
      {"KEY_BTAB", PcKey::Scan(15, true)},
      {"KEY_SR", PcKey::Scan(72, true)},
      {"KEY_SF", PcKey::Scan(80, true)},
      {"KEY_SLEFT", PcKey::Scan(75, true)},
      {"KEY_SRIGHT", PcKey::Scan(77, true)},
      {"KEY_SPREVIOUS", PcKey::Scan(73, true)},
      {"KEY_SNEXT", PcKey::Scan(81, true)},
      {"KEY_SIC", PcKey::Scan(82, true)},
      {"KEY_SDC", PcKey::Scan(83, true)},
      {"KEY_SHOME", PcKey::Scan(71, true)},
      {"KEY_SEND", PcKey::Scan(79, true)},
      {"KEY_BACKSPACE", PcKey::Character(8)},
      {"KEY_ENTER", PcKey::Character(13)},
      {"kEND5", PcKey::Scan(117)},  // Ctrl-End
      {"kHOM5", PcKey::Scan(119)},  // Ctrl-Home
      {"kPRV5", PcKey::Scan(132)},  // Ctrl-PgUp
      {"kNXT5", PcKey::Scan(118)},  // Ctrl-PgDn
      {"kLFT5", PcKey::Scan(115)},
      {"kRIT5", PcKey::Scan(116)},
      {"kUP5", PcKey::Scan(141)},
      {"kDN5", PcKey::Scan(145)},
      {"kIC5", PcKey::Scan(146)},
      {"kDC5", PcKey::Scan(147)},
      {"kUP", PcKey::Scan(72, true)},  // no digit: Shift
      {"kDC", PcKey::Scan(83, true)},
      {"kUP3", PcKey::Scan(152)},  // Alt-Up
      {"kEND3", PcKey::Scan(159)},
      {"kDN6", PcKey::Scan(145, true)},  // Ctrl-Shift-Down
      {"kUP7", PcKey::None()},           // Ctrl-Alt: no PC key
      {"kUPX", PcKey::None()},
      {"KEY_MOUSE", PcKey::None()},
      {"KEY_RESIZE", PcKey::None()},
      {"", PcKey::None()},
  };
  for (const NamedCase& c : cases)
    EXPECT_EQ(Describe(MapCursesKey(c.input)), Describe(c.expected)) << c.input;
}

// A curses key after Esc gains Alt. Up becomes 152, the same as kUP3, F1 becomes 104, the same as
// F(49), and PgDn becomes 161. Ctrl-End has no Alt form, so kEND5 after Esc gives none.
TEST(MapCursesKeyTest, KeysAfterEscCarryAlt) {
  EXPECT_EQ(Describe(MapCursesKey("KEY_UP", true)), Describe(PcKey::Scan(152)));
  EXPECT_EQ(Describe(MapCursesKey("KEY_F(1)", true)), Describe(PcKey::Scan(104)));
  EXPECT_EQ(Describe(MapCursesKey("KEY_NPAGE", true)), Describe(PcKey::Scan(161)));
  EXPECT_EQ(Describe(MapCursesKey("kEND5", true)), Describe(PcKey::None()));
}

// Letters give the scan code of their key, and an uppercase letter adds Shift, so D gives 32 with
// shift. Digits, - and = give codes from 120 up, and 127 gives 14. Punctuation such as ! and
// non-ASCII characters give none.
TEST(MapAltCharacterTest, AltKeysOfTheKeyboard) {
  struct Case {
    char32_t ch;
    PcKey expected;
  };
  const Case cases[] = {
      {'q', PcKey::Scan(16)},  {'e', PcKey::Scan(18)},  {'r', PcKey::Scan(19)},
      {'t', PcKey::Scan(20)},  {'p', PcKey::Scan(25)},  {'a', PcKey::Scan(30)},
      {'s', PcKey::Scan(31)},  {'d', PcKey::Scan(32)},  {'g', PcKey::Scan(34)},
      {'h', PcKey::Scan(35)},  {'j', PcKey::Scan(36)},  {'l', PcKey::Scan(38)},
      {'z', PcKey::Scan(44)},  {'x', PcKey::Scan(45)},  {'c', PcKey::Scan(46)},
      {'b', PcKey::Scan(48)},  {'m', PcKey::Scan(50)},  {'w', PcKey::Scan(17)},
      {'y', PcKey::Scan(21)},  {'u', PcKey::Scan(22)},  {'i', PcKey::Scan(23)},
      {'o', PcKey::Scan(24)},  {'f', PcKey::Scan(33)},  {'k', PcKey::Scan(37)},
      {'v', PcKey::Scan(47)},  {'n', PcKey::Scan(49)},  {'D', PcKey::Scan(32, true)},
      {'1', PcKey::Scan(120)}, {'9', PcKey::Scan(128)}, {'0', PcKey::Scan(129)},
      {'-', PcKey::Scan(130)}, {'=', PcKey::Scan(131)}, {127, PcKey::Scan(14)},
      {'!', PcKey::None()},    {0xE4, PcKey::None()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(MapAltCharacter(c.ch)), Describe(c.expected)) << static_cast<int>(c.ch);
}

// ASCII characters and control characters pass through unchanged, except that 127 becomes 8 and
// NUL becomes scan code 3. Other characters go through the CP437 table, e.g. U+00E4 becomes 132
// and U+00A0 becomes 255. A character the table lacks, such as U+263A or U+4E2D, gives none.
TEST(MapCharacterTest, CharactersBecomeCp437Bytes) {
  struct Case {
    char32_t ch;
    PcKey expected;
  };
  const Case cases[] = {
      {'a', PcKey::Character('a')},    {13, PcKey::Character(13)},
      {3, PcKey::Character(3)},        {27, PcKey::Character(27)},
      {127, PcKey::Character(8)},      {0, PcKey::Scan(3)},
      {0x00E4, PcKey::Character(132)}, {0x2591, PcKey::Character(176)},
      {0x00A0, PcKey::Character(255)}, {0x263A, PcKey::None()},
      {0x4E2D, PcKey::None()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(MapCharacter(c.ch)), Describe(c.expected)) << static_cast<int>(c.ch);
}

// Sequences are given without their leading Esc. The [ and O forms of a key map alike, and a ;N
// parameter adds the same modifiers as the kXXXN names: 2 Shift, 3 Alt, 5 Ctrl. Keypad OM, Op and
// Ok give Enter, 0 and +. Unknown numbers, ? sequences, an out-of-range modifier, an overflowing
// number and the paste marker 200~ all give none.
TEST(MapEscapeSequenceTest, SequencesCursesLeftUndecoded) {
  const NamedCase cases[] = {
      {"[A", PcKey::Scan(72)},
      {"OA", PcKey::Scan(72)},
      {"[1;2A", PcKey::Scan(72, true)},
      {"[1;5D", PcKey::Scan(115)},
      {"[1;5F", PcKey::Scan(117)},
      {"[1;5H", PcKey::Scan(119)},
      {"[H", PcKey::Scan(71)},
      {"[F", PcKey::Scan(79)},
      {"[1~", PcKey::Scan(71)},
      {"[4~", PcKey::Scan(79)},
      {"[2~", PcKey::Scan(82)},
      {"[3~", PcKey::Scan(83)},
      {"[2;2~", PcKey::Scan(82, true)},
      {"[5;5~", PcKey::Scan(132)},
      {"[6;5~", PcKey::Scan(118)},
      {"[6;3~", PcKey::Scan(161)},
      {"OP", PcKey::Scan(59)},
      {"OS", PcKey::Scan(62)},
      {"[1;2P", PcKey::Scan(84, true)},
      {"[15~", PcKey::Scan(63)},
      {"[21~", PcKey::Scan(68)},
      {"[23~", PcKey::Scan(133)},
      {"[24;5~", PcKey::Scan(138)},
      {"O5P", PcKey::Scan(94)},
      {"[Z", PcKey::Scan(15, true)},
      {"OM", PcKey::Character(13)},
      {"Op", PcKey::Character('0')},
      {"Ok", PcKey::Character('+')},
      {"[99~", PcKey::None()},
      {"[?1;2c", PcKey::None()},
      {"[1;99A", PcKey::None()},
      {"[99999999~", PcKey::None()},
      {"[", PcKey::None()},
      {"", PcKey::None()},
      {"x", PcKey::None()},
      {"[200~", PcKey::None()},
  };
  for (const NamedCase& c : cases)
    EXPECT_EQ(Describe(MapEscapeSequence(c.input)), Describe(c.expected)) << c.input;
}

// ---- The decoder: ESC handling and bracketed paste ----

// Feeds text as characters; "~T" stands for a time-out, "~K<name>~" for a key
// curses decoded.
std::vector<int> Decode(KeyDecoder& decoder, std::u32string_view input,
                        std::vector<bool>* shifts = nullptr) {
  // U+E000 calls Timeout, and a pair of U+E001 encloses a curses key name, which is narrowed to
  // ASCII and passed to CursesKey. Each other character goes to Character. When the input is used
  // up, every queued byte is popped, and ShiftHeld is read right after each pop so the flag
  // belongs to that byte.
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == U'\uE000') {
      decoder.Timeout();
    } else if (input[i] == U'\uE001') {
      size_t end = input.find(U'\uE001', i + 1);
      std::string name;
      for (size_t j = i + 1; j < end; ++j) name += static_cast<char>(input[j]);
      decoder.CursesKey(name);
      i = end;
    } else {
      decoder.Character(input[i]);
    }
  }
  std::vector<int> bytes;
  while (decoder.HasByte()) {
    bytes.push_back(decoder.PopByte());
    if (shifts) shifts->push_back(decoder.ShiftHeld());
  }
  return bytes;
}

std::vector<int> Decode(std::u32string_view input) {
  KeyDecoder decoder;
  return Decode(decoder, input);
}

using Bytes = std::vector<int>;
// These macros splice the markers into UTF-32 literals by concatenation, so KEY(U"KEY_UP") becomes
// U+E001, KEY_UP, U+E001.
#define TIMEOUT U"\uE000"
#define KEY(name) U"\uE001" name U"\uE001"

// An Esc waits for what follows it. A character makes it an Alt key, and a time-out lets it out as
// a plain 27. A [ or O cut off by a time-out becomes Alt-[ or Alt-Shift-O. A complete sequence or
// curses key after Esc is decoded as that key with Alt where one exists, and a curses key on its
// own comes out as 0 and its scan code.
TEST(KeyDecoderTest, EscJoinsWithWhatFollows) {
  EXPECT_EQ(Decode(U"\x1b"
                   U"d"),
            (Bytes{0, 32}));  // Alt-D
  EXPECT_EQ(Decode(U"\x1b"
                   U"x"
                   U"\x1b"
                   U"q"),
            (Bytes{0, 45, 0, 16}));
  EXPECT_EQ(Decode(U"\x1b"
                   U"="),
            (Bytes{0, 131}));
  EXPECT_EQ(Decode(U"\x1b" TIMEOUT), (Bytes{27}));  // a lone Esc
  EXPECT_EQ(Decode(U"\x1b" TIMEOUT U"d"), (Bytes{27, 'd'}));
  EXPECT_EQ(Decode(U"\x1b\x1b" TIMEOUT), (Bytes{27, 27}));
  EXPECT_EQ(Decode(U"\x1b[" TIMEOUT), (Bytes{0, 26}));         // Alt-[
  EXPECT_EQ(Decode(U"\x1bO" TIMEOUT), (Bytes{0, 24}));         // Alt-Shift-O
  EXPECT_EQ(Decode(U"\x1b" KEY(U"KEY_UP")), (Bytes{0, 152}));  // Alt-Up
  EXPECT_EQ(Decode(U"\x1b[1;5F"), (Bytes{0, 117}));
  EXPECT_EQ(Decode(U"\x1bOQ"), (Bytes{0, 60}));
  EXPECT_EQ(Decode(KEY(U"kEND5") U"a"), (Bytes{0, 117, 'a'}));
}

// Waiting holds from Esc until the sequence completes. The finished key's bytes stay queued until
// they are drained, and a time-out with nothing open queues nothing.
TEST(KeyDecoderTest, WaitingOnlyWhileASequenceIsOpen) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.Waiting());
  decoder.Character(27);
  EXPECT_TRUE(decoder.Waiting());
  decoder.Character('[');
  decoder.Character('1');
  EXPECT_TRUE(decoder.Waiting());
  decoder.Character('~');
  EXPECT_FALSE(decoder.Waiting());
  EXPECT_EQ(Decode(decoder, U""), (Bytes{0, 71}));
  decoder.Timeout();  // nothing open: no effect
  EXPECT_FALSE(decoder.HasByte());
}

TEST(KeyDecoderTest, BrokenSequencesAreDroppedWhole) {
  // Unknown and over-long sequences vanish; what follows is read normally.
  EXPECT_EQ(Decode(U"\x1b[?1;2c"
                   U"a"),
            (Bytes{'a'}));
  EXPECT_EQ(Decode(U"\x1b[" + std::u32string(500, U'1') + U"~b"), (Bytes{'b'}));
  EXPECT_EQ(Decode(U"\x1b[1;5" TIMEOUT U"c"), (Bytes{'c'}));
  // A control character inside a sequence is taken as itself.
  EXPECT_EQ(Decode(U"\x1b[1\r"), (Bytes{13}));
  // An Esc inside an open sequence starts a new one, which d then completes as Alt-D.
  EXPECT_EQ(Decode(U"\x1b[1\x1b"
                   U"d"),
            (Bytes{0, 32}));
}

// Between 200~ and 201~ everything is text. é becomes CP437 130, and CR LF and a lone LF each
// become a single 13. Esc [A vanishes whole, while Esc d leaves only d. A character with no CP437
// byte and control characters other than Tab are dropped.
TEST(KeyDecoderTest, BracketedPasteArrivesAsCharacters) {
  KeyDecoder decoder;
  Bytes pasted = Decode(decoder,
                        U"\x1b[200~h\u00e9\r\nx\ny\x1b[A\x1b"
                        U"d\u263a\x01\tz\x1b[201~");
  EXPECT_EQ(pasted, (Bytes{'h', 130, 13, 'x', 13, 'y', 'd', 9, 'z'}));
  EXPECT_FALSE(decoder.InPaste());
  // Keys work again after the paste.
  EXPECT_EQ(Decode(decoder,
                   U"\x1b"
                   U"d" KEY(U"KEY_UP")),
            (Bytes{0, 32, 0, 72}));
}

// The paste state carries over between calls. A curses key inside the paste is ignored, and an
// unfinished Esc [20 cut off by a time-out is dropped, so only c and d come out.
TEST(KeyDecoderTest, PasteSurvivesSplitReadsAndIgnoresCursesKeys) {
  KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, U"\x1b[200~ab"), (Bytes{'a', 'b'}));
  EXPECT_TRUE(decoder.InPaste());
  EXPECT_EQ(Decode(decoder, U"c" KEY(U"KEY_UP") U"\x1b[20" TIMEOUT U"d"), (Bytes{'c', 'd'}));
  EXPECT_EQ(Decode(decoder, U"e\x1b[201~f"), (Bytes{'e', 'f'}));
  EXPECT_FALSE(decoder.InPaste());
}

// ShiftHeld reports the shift of the key that produced the byte just popped: both bytes of
// Shift-Insert and of Shift-Up read true, and the plain a reads false.
TEST(KeyDecoderTest, ShiftBelongsToTheKeyLastRead) {
  KeyDecoder decoder;
  std::vector<bool> shifts;
  Bytes bytes = Decode(decoder, KEY(U"KEY_SIC") U"a" KEY(U"KEY_SR"), &shifts);
  EXPECT_EQ(bytes, (Bytes{0, 82, 'a', 0, 72}));
  EXPECT_EQ(shifts, (std::vector<bool>{true, true, false, true, true}));
}

}  // namespace
}  // namespace corvane

// The names above must be the ones curses really gives its keys.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace corvane {
namespace {

// keyname gives the name curses itself uses for each code. That name must equal the string used in
// the tables above, and MapCursesKey must map it to some key.
TEST(MapCursesKeyTest, NamesMatchCurses) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {
      {KEY_UP, "KEY_UP"},
      {KEY_SR, "KEY_SR"},
      {KEY_SPREVIOUS, "KEY_SPREVIOUS"},
      {KEY_SIC, "KEY_SIC"},
      {KEY_BTAB, "KEY_BTAB"},
      {KEY_F(1), "KEY_F(1)"},
      {KEY_F(13), "KEY_F(13)"},
      {KEY_F(63), "KEY_F(63)"},
      {KEY_NPAGE, "KEY_NPAGE"},
      {KEY_BACKSPACE, "KEY_BACKSPACE"},
      {KEY_B2, "KEY_B2"},
  };
  for (const Case& c : cases) {
    const char* name = keyname(c.code);
    ASSERT_NE(name, nullptr) << c.name;
    EXPECT_STREQ(name, c.name);
    EXPECT_NE(MapCursesKey(name).count, 0) << c.name;
  }
}

}  // namespace
}  // namespace corvane
