// Code page 437, the character set of every text inside the program, and its
// one conversion to what the host terminal can show. The conversion happens
// only here and in the front end, so no byte a remote side sends can reach
// the terminal as a control sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The Unicode glyph shown for each CP437 byte. The control codes 1-31 and 127
// have their PC glyphs (smiley faces, arrows, the house); 0 shows as a blank.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// A plain ASCII look-alike for each byte, for terminals whose locale is not
// UTF-8: vertical lines become |, horizontal ones -, corners and tees +
// (single and double lines alike), shades and blocks #, and accented letters
// lose their accents.
extern const std::array<char, 256> kCp437ToAscii;

inline char32_t Cp437ToUnicode(uint8_t byte) {
  return kCp437ToUnicode[byte];
}
inline char Cp437ToAscii(uint8_t byte) {
  return kCp437ToAscii[byte];
}

// The glyphs the program draws its own frames, rules, bars and block letters
// with. Named once here so every screen's frame joins up with the others'.
constexpr uint8_t kBoxHorizontal = 196;   // ─
constexpr uint8_t kBoxVertical = 179;     // │
constexpr uint8_t kBoxTopLeft = 218;      // ┌
constexpr uint8_t kBoxTopRight = 191;     // ┐
constexpr uint8_t kBoxBottomLeft = 192;   // └
constexpr uint8_t kBoxBottomRight = 217;  // ┘
constexpr uint8_t kBoxTeeDown = 194;      // ┬
constexpr uint8_t kBoxTeeUp = 193;        // ┴
constexpr uint8_t kBoxTeeRight = 195;     // ├
constexpr uint8_t kBoxTeeLeft = 180;      // ┤
constexpr uint8_t kBoxCross = 197;        // ┼
constexpr uint8_t kLightShade = 176;      // ░
constexpr uint8_t kMediumShade = 177;     // ▒
constexpr uint8_t kFullBlock = 219;       // █
constexpr uint8_t kLowerHalfBlock = 220;  // ▄
constexpr uint8_t kUpperHalfBlock = 223;  // ▀
constexpr uint8_t kSquare = 254;          // ■

// Block letters are written in source as "#" (full block), "^" (upper half)
// and "_" (lower half), which keeps their shapes readable there; every other
// character stands for itself.
constexpr uint8_t BlockArtGlyph(char c) {
  switch (c) {
    case '#':
      return kFullBlock;
    case '^':
      return kUpperHalfBlock;
    case '_':
      return kLowerHalfBlock;
    default:
      return static_cast<uint8_t>(c);
  }
}

// Text as it may go into the terminal's window title: without the control
// codes (0-31 and 127), which could end the title's sequence early and start
// another one.
std::string WithoutControlCodes(std::string_view text);

// The CP437 byte for a typed Unicode character: printable ASCII as itself, the
// characters of 128-255 by their glyph; -1 when the code page has no such
// character. Control glyphs (1-31, 127) are not matched, so typing a smiley
// never produces a control code.
int UnicodeToCp437(char32_t ch);

// Appends ch as UTF-8; every glyph of the code page lies below U+10000.
void AppendUtf8(std::string& out, char32_t ch);

// The length of the UTF-8 sequence at text[at] and its character; 0 when
// the bytes there are no well-formed sequence (overlong forms, surrogates
// and what lies beyond Unicode included).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& ch);

// UTF-8 text (a file name as another system wrote it) as the code page's
// nearest glyphs: the character itself where the code page has it, else the
// letter without its accent or a plain look-alike, else "?". Bytes that are
// not UTF-8 are taken as code page bytes already, as an old board's are.
std::string Utf8ToCp437(std::string_view text);

}  // namespace corvane
