/*
 * Builds two 256-entry tables at start-up, one from each CP437 byte to a Unicode glyph and one to
 * an ASCII look-alike, and converts between the code page and UTF-8. UnicodeToCp437 searches a
 * glyph-sorted copy of the Unicode table's high half, so both directions share one list of glyphs.
 * Utf8ToCp437 decodes with DecodeUtf8, tries UnicodeToCp437, then falls back to NearestGlyph.
 * AppendUtf8 writes glyphs out as UTF-8 for the terminal.
 */
#include "util/cp437.h"

#include <algorithm>

namespace corvane {

// An immediately invoked lambda lets the table stay const while loops fill it: bytes 0-31 and
// 128-255 come from the arrays below, and 32-126 map to themselves.
const std::array<char32_t, 256> kCp437ToUnicode = [] {
  std::array<char32_t, 256> table{};
  static constexpr char32_t kControls[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
  };
  static constexpr char32_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
  };
  for (int i = 0; i < 32; ++i) table[i] = kControls[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
  table[127] = 0x2302;
  for (int i = 0; i < 128; ++i) table[128 + i] = kHigh[i];
  return table;
}();

const std::array<char, 256> kCp437ToAscii = [] {
  std::array<char, 256> table{};
  static constexpr char kControls[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
  static constexpr char kHigh[] =
      "CueaaaaceeeiiiAA"   // 128
      "EaAooouuyOUcLYPf"   // 144
      "aiounNao?--//!<>"   // 160
      "###|++++++|++++"    // 176-190: shades, then lines: verticals |,
      "+"                  // 191         horizontals -, corners and tees +,
      "++++-++++++++-+++"  // 192-208    single and double alike
      "++++++++++#####"    // 209-223
      "aBGpEsutOOOd8oen"   // 224
      "=+><()/~o..vn2# ";  // 240
  // Each literal ends in a zero, so 33 and 129 mean exactly 32 and 128 glyphs; a row edited one
  // character too long or too short stops the build instead of shifting every later byte.
  static_assert(sizeof(kControls) == 33 && sizeof(kHigh) == 129);
  for (int i = 0; i < 32; ++i) table[i] = kControls[i];
  for (int i = 32; i < 127; ++i) table[i] = static_cast<char>(i);
  table[127] = '^';
  for (int i = 0; i < 128; ++i) table[128 + i] = kHigh[i];
  return table;
}();

std::string WithoutControlCodes(std::string_view text) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // Bytes 128-255 are kept as they are; only 0-31 and 127 are dropped.
    if (byte >= 32 && byte != 127) kept += c;
  }
  return kept;
}

int UnicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  // Controls 0-31 and 127 end here, so only 128-255 are left for the search.
  if (ch < 128) return -1;
  // Sorted once: glyph -> byte for 128-255.
  struct Entry {
    char32_t glyph;
    uint8_t byte;
  };
  // Built on the first call only: the 128 high bytes paired with their glyphs and sorted by glyph,
  // so each lookup is a binary search.
  static const std::array<Entry, 128> sorted = [] {
    std::array<Entry, 128> entries{};
    for (int i = 0; i < 128; ++i)
      entries[i] = {kCp437ToUnicode[128 + i], static_cast<uint8_t>(128 + i)};
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.glyph < b.glyph; });
    return entries;
  }();
  // lower_bound gives the first glyph not below ch; anything but an exact match means the code
  // page lacks ch.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), ch,
                             [](const Entry& e, char32_t c) { return e.glyph < c; });
  if (it != sorted.end() && it->glyph == ch) return it->byte;
  return -1;
}

// Picks one, two or three bytes by range; U+00E9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

size_t DecodeUtf8(std::string_view text, size_t at, char32_t& ch) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  // A continuation byte (10xxxxxx), or any byte of 0xF8 and above, as lead gets length 0.
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // 0x7F >> length keeps the lead's payload bits, 0x1F for two bytes; C3 A9 gives 0x03, then (0x03
  // << 6) | 0x29 = 0xE9.
  ch = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and what lies beyond Unicode are not text.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast[length] is the smallest value that needs that many bytes; C0 80 decodes to 0, below
  // 0x80, and is refused.
  if (ch < kLeast[length] || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF) return 0;
  return length;
}

namespace {

// The letters of U+00C0 to U+017F without their accents.
constexpr std::string_view kLatinBase =
    "AAAAAA?CEEEEIIII?NOOOOOxOUUUUY??aaaaaa?ceeeeiiii?nooooo?ouuuuy?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

char NearestGlyph(char32_t ch) {
  // ch - 0xC0 indexes kLatinBase directly for code points from U+00C0 to the end of that table.
  if (ch >= 0xC0 && ch < 0xC0 + kLatinBase.size()) return kLatinBase[ch - 0xC0];
  switch (ch) {
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
      return '-';
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
      return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
      return '"';
    case 0x2026:
      return '.';
    case 0x20AC:
      return 'E';
    default:
      return '?';
  }
}

}  // namespace

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    size_t length = DecodeUtf8(text, at, ch);
    // Lengths 0 and 1 both copy one byte and advance by one, so a stray lead byte never swallows
    // the bytes after it.
    if (length <= 1) {
      // ASCII, or a byte that starts no UTF-8 character: as it is.
      out.push_back(text[at]);
      ++at;
      continue;
    }
    // Characters the code page has come first, so an accented letter that CP437 contains keeps its
    // accent.
    int glyph = UnicodeToCp437(ch);
    out.push_back(glyph >= 0 ? static_cast<char>(glyph) : NearestGlyph(ch));
    at += length;
  }
  return out;
}

}  // namespace corvane
