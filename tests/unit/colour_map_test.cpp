// Colours beyond the PC palette, brought to their nearest PC colour.
#include "screen/colour_map.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace corvane {
namespace {

TEST(NearestPcColour, EveryPcColourIsItself) {
  for (uint8_t colour = 0; colour < 16; ++colour) {
    const uint32_t rgb = PcColourRgb(colour);
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>(rgb >> 8 & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    EXPECT_EQ(NearestPcColour(r, g, b, PcChoice::kAll16), colour) << int{colour};
    if (colour < 8) {
      EXPECT_EQ(NearestPcColour(r, g, b, PcChoice::kDark8), colour) << int{colour};
    }
  }
}

TEST(NearestPcColour, ColoursInBetween) {
  struct Case {
    int r, g, b;
    uint8_t all16, dark8;
  };
  const Case cases[] = {
      {255, 128, 0, 6, 6},     // orange: brown
      {0, 0, 128, 1, 1},       // navy: blue
      {0, 128, 128, 3, 3},     // teal: cyan
      {128, 0, 128, 5, 5},     // purple: magenta
      {10, 20, 30, 0, 0},      // near black
      {64, 64, 64, 8, 0},      // dark grey, black among the dark ones
      {255, 255, 0, 14, 2},    // yellow
      {240, 240, 240, 15, 7},  // near white, light grey among the dark ones
      {-5, 300, -1, 10, 2},    // held to 0-255: pure green
      {999999999, 999999999, 999999999, 15, 7},
      {-999999999, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestPcColour(c.r, c.g, c.b, PcChoice::kAll16), c.all16)
        << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(NearestPcColour(c.r, c.g, c.b, PcChoice::kDark8), c.dark8)
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST(PaletteToPcColour, AnsiColoursCubeCornersAndGreyRamp) {
  struct Case {
    int index;
    uint8_t all16, dark8;
  };
  const Case cases[] = {
      {0, 0, 0},    {1, 4, 4},    {4, 1, 1},   {7, 7, 7},   {8, 8, 0},    {9, 12, 4},  {12, 9, 1},
      {15, 15, 7},  {16, 0, 0},   {21, 1, 1},  {46, 10, 2}, {51, 11, 3},  {196, 4, 4}, {201, 13, 5},
      {226, 14, 2}, {231, 15, 7}, {232, 0, 0}, {244, 7, 7}, {255, 15, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteToPcColour(static_cast<uint8_t>(c.index), PcChoice::kAll16), c.all16)
        << c.index;
    EXPECT_EQ(PaletteToPcColour(static_cast<uint8_t>(c.index), PcChoice::kDark8), c.dark8)
        << c.index;
  }
}

}  // namespace
}  // namespace corvane
