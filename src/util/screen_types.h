// Cells and whole-screen images of the 80x25 console.
#pragma once

#include <array>
#include <cstdint>

namespace corvane {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// One console position: a CP437 character and its attribute (foreground in
// bits 0-3, background in bits 4-6, blink in bit 7).
struct ScreenCell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};
static_assert(sizeof(ScreenCell) == 2);

// 25 rows of 80 cells in row-major order: 4000 bytes, the layout of every
// stored picture.
using ScreenImage = std::array<ScreenCell, kScreenColumns * kScreenRows>;
static_assert(sizeof(ScreenImage) == 4000);

}  // namespace corvane
