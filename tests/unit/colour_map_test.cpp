// Colours beyond the PC palette, brought to their nearest PC colour.
#include "screen/colour_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The conversion worked out in full, as the mapping did before it looked up
// linear light and kept answers: what the quick forms must give, bit for
// bit.
class Reference {
 public:
  Reference() {
    for (uint8_t i = 0; i < 16; ++i) {
      const uint32_t rgb = PcColourRgb(i);
      pc_[i] = ToLab(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                     static_cast<int>(rgb & 0xFF));
    }
  }

  // The answers for kAll16 and kDark8, in PcChoice's order.
  std::array<uint8_t, 2> Nearest(int red, int green, int blue) const {
    const Lab colour =
        ToLab(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
    return {NearestOf(colour, 16), NearestOf(colour, 8)};
  }

 private:
  struct Lab {
    double l, a, b;
  };
  uint8_t NearestOf(const Lab& colour, int count) const {
    uint8_t best = 0;
    double bestDistance = Distance(colour, pc_[0]);
    for (int i = 1; i < count; ++i) {
      const double d = Distance(colour, pc_[i]);
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<uint8_t>(i);
      }
    }
    return best;
  }
  static double Linear(int component) {
    double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  static double Curve(double t) {
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
  }
  static Lab ToLab(int red, int green, int blue) {
    const double r = Linear(red), g = Linear(green), b = Linear(blue);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = Curve(x), fy = Curve(y), fz = Curve(z);
    return Lab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
  }
  static double Distance(const Lab& p, const Lab& q) {
    const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
  }
  std::array<Lab, 16> pc_{};
};

// The RGB of the 256 colours of xterm's palette (its usual 16 first).
uint32_t XtermRgb(int index) {
  static constexpr std::array<uint32_t, 16> kAnsi = {
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
  };
  if (index < 16) return kAnsi[index];
  if (index >= 232) return static_cast<uint32_t>(8 + 10 * (index - 232)) * 0x010101u;
  constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

// Colours asked of NearestPcColour and of a cache, both choices each,
// against the full conversion. The cache sees each colour twice, the second
// time after others may have taken its entry, so its hits and its misses
// are both checked.
TEST(NearestPcColour, QuickFormsGiveTheFullConversionsAnswer) {
  struct Rgb {
    int r, g, b;
  };
  std::vector<Rgb> colours;
  for (int index = 0; index < 256; ++index) {
    const uint32_t rgb = XtermRgb(index);
    colours.push_back({static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                       static_cast<int>(rgb & 0xFF)});
  }
  // Components at the ends of the range, either side of where the curve of
  // linear light changes (10 and 11 of 255), and beyond the range, in every
  // combination.
  const int edges[] = {-1, 0, 1, 10, 11, 127, 128, 254, 255, 256};
  for (int r : edges)
    for (int g : edges)
      for (int b : edges) colours.push_back({r, g, b});
  uint32_t state = 12345;
  for (int i = 0; i < (1 << 18); ++i) {
    state = state * 1664525u + 1013904223u;
    const uint32_t rgb = state >> 8;
    colours.push_back({static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                       static_cast<int>(rgb & 0xFF)});
  }
  const Reference reference;
  PcColourCache cache;
  int wrong = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Rgb& c : colours) {
      const std::array<uint8_t, 2> expected = reference.Nearest(c.r, c.g, c.b);
      for (PcChoice choice : {PcChoice::kAll16, PcChoice::kDark8}) {
        const uint8_t want = expected[static_cast<int>(choice)];
        const uint8_t direct = pass == 0 ? NearestPcColour(c.r, c.g, c.b, choice) : want;
        const uint8_t cached = cache.Nearest(c.r, c.g, c.b, choice);
        // One assertion for the whole run would say too little, one per
        // colour takes too long: the first few wrong answers are shown.
        if ((direct != want || cached != want) && ++wrong <= 5) {
          ADD_FAILURE() << c.r << "," << c.g << "," << c.b << " choice " << static_cast<int>(choice)
                        << ": want " << int{want} << ", direct " << int{direct} << ", cached "
                        << int{cached} << ", pass " << pass;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // The palette's table, built with the quick conversion, beyond the first
  // sixteen (which are the terminal's own colours, not fixed RGB).
  for (int index = 16; index < 256; ++index) {
    const uint32_t rgb = XtermRgb(index);
    const std::array<uint8_t, 2> expected =
        reference.Nearest(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                          static_cast<int>(rgb & 0xFF));
    EXPECT_EQ(PaletteToPcColour(static_cast<uint8_t>(index), PcChoice::kAll16), expected[0])
        << index;
    EXPECT_EQ(PaletteToPcColour(static_cast<uint8_t>(index), PcChoice::kDark8), expected[1])
        << index;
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
