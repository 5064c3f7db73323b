// The one table between PC colour numbers (black blue green cyan red magenta
// brown grey) and ANSI colour numbers (black red green yellow blue magenta
// cyan white). The swap of red and blue bits is its own inverse, so the same
// table serves both directions.
#pragma once

#include <cstdint>

namespace corvane {

constexpr uint8_t kPcAnsiSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Colours 8-15 keep their bright bit; only the low three bits are swapped.
constexpr uint8_t PcToAnsiColour(int pc) {
  return static_cast<uint8_t>(kPcAnsiSwap[pc & 7] | (pc & 8));
}
constexpr uint8_t AnsiToPcColour(int ansi) {
  return static_cast<uint8_t>(kPcAnsiSwap[ansi & 7] | (ansi & 8));
}

}  // namespace corvane
