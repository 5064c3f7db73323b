// Colours beyond the sixteen of the PC palette (the 256-colour palette and
// 24-bit RGB that newer art and boards send) brought to the nearest PC
// colour, judged by how different the colours look rather than by raw RGB
// distance.
#pragma once

#include <cstdint>

namespace corvane {

// Which PC colours a colour may become: all 16 (foregrounds, and backgrounds
// when the blink bit means a bright background), or the 8 dark ones.
enum class PcChoice : uint8_t { kAll16, kDark8 };

// The PC colour (0-15, or 0-7 for kDark8) that looks nearest to r, g, b.
// Components outside 0-255 are held to that range.
uint8_t NearestPcColour(int red, int green, int blue, PcChoice choice);

// Entry n (0-255) of the usual 256-colour palette as a PC colour: 0-15 are
// the ANSI colours themselves (bright ones as dark under kDark8), 16-231 the
// 6x6x6 cube and 232-255 the grey ramp, each by its nearest PC colour.
uint8_t PaletteToPcColour(uint8_t index, PcChoice choice);

// The RGB the PC palette shows for colour 0-15, as 0xRRGGBB.
uint32_t PcColourRgb(uint8_t colour);

}  // namespace corvane
