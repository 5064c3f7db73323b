// The one table between PC colour numbers (black blue green cyan red magenta
// brown grey) and ANSI colour numbers (black red green yellow blue magenta
// cyan white). The swap of red and blue bits is its own inverse, so the same
// table serves both directions.
#pragma once

#include <array>
#include <cstdint>

namespace corvane {

// The sixteen PC colours by name, as screens draw with them.
constexpr uint8_t kBlack = 0;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kGreen = 2;
constexpr uint8_t kCyan = 3;
constexpr uint8_t kRed = 4;
constexpr uint8_t kMagenta = 5;
constexpr uint8_t kBrown = 6;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightBlue = 9;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightRed = 12;
constexpr uint8_t kLightMagenta = 13;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;

// The RGB the PC text modes show for colours 0-15, as 0xRRGGBB.
constexpr std::array<uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr uint8_t kPcAnsiSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Colours 8-15 keep their bright bit; only the low three bits are swapped.
constexpr uint8_t PcToAnsiColour(int pc) {
  return static_cast<uint8_t>(kPcAnsiSwap[pc & 7] | (pc & 8));
}
constexpr uint8_t AnsiToPcColour(int ansi) {
  return static_cast<uint8_t>(kPcAnsiSwap[ansi & 7] | (ansi & 8));
}

}  // namespace corvane
