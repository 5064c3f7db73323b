// Colours beyond the sixteen of the PC palette (the 256-colour palette and
// 24-bit RGB that newer art and boards send) brought to the nearest PC
// colour, judged by how different the colours look rather than by raw RGB
// distance.
#pragma once

#include <array>
#include <cstdint>

namespace corvane {

// Which PC colours a colour may become: all 16 (foregrounds, and backgrounds
// when the blink bit means a bright background), or the 8 dark ones.
enum class PcChoice : uint8_t { kAll16, kDark8 };

// The PC colour (0-15, or 0-7 for kDark8) that looks nearest to r, g, b.
// Components outside 0-255 are held to that range.
uint8_t NearestPcColour(int red, int green, int blue, PcChoice choice);

// NearestPcColour for the colours of art, which come back again and again:
// the answers for the last few thousand colours seen are kept, so a colour
// seen before costs a table look-up. Gives what NearestPcColour gives for
// every input.
class PcColourCache {
 public:
  uint8_t Nearest(int red, int green, int blue, PcChoice choice);

 private:
  static constexpr int kIndexBits = 11;
  // Marks an entry in use, so a zeroed entry never matches a colour.
  static constexpr uint32_t kUsed = 1u << 24;
  // Each entry: the colour (24 bits of RGB and kUsed) above the answers
  // for kDark8 (3 bits) and kAll16 (4 bits); zero while unused.
  std::array<uint32_t, 1u << kIndexBits> entries_{};
};

// Entry n (0-255) of the usual 256-colour palette as a PC colour: 0-15 are
// the ANSI colours themselves (bright ones as dark under kDark8), 16-231 the
// 6x6x6 cube and 232-255 the grey ramp, each by its nearest PC colour.
uint8_t PaletteToPcColour(uint8_t index, PcChoice choice);

// The RGB the PC palette shows for colour 0-15, as 0xRRGGBB.
uint32_t PcColourRgb(uint8_t colour);

}  // namespace corvane
