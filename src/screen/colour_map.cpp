#include "screen/colour_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "util/colours.h"

namespace corvane {

namespace {

// CIE L*a*b*: equal distances there look about equally different, which RGB
// distances do not (RGB overrates differences in the dark and in green).
struct Lab {
  double l, a, b;
};

double Linear(int component) {
  double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LabCurve(double t) {
  constexpr double kEpsilon = 216.0 / 24389.0;
  constexpr double kKappa = 24389.0 / 27.0;
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// sRGB to L*a*b* under the D65 white point, from each component as linear
// light (Linear above, looked up rather than raised to a power each time).
Lab ToLab(const std::array<double, 256>& linear, int red, int green, int blue) {
  const double r = linear[red], g = linear[green], b = linear[blue];
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const double fx = LabCurve(x), fy = LabCurve(y), fz = LabCurve(z);
  return Lab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double Distance(const Lab& p, const Lab& q) {
  const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

// Built once, on first use: each component as linear light, the PC colours
// in L*a*b*, and the 256-colour palette already mapped both ways.
struct Tables {
  std::array<double, 256> linear;
  std::array<Lab, 16> pc;
  std::array<std::array<uint8_t, 256>, 2> palette;  // [PcChoice][index]
};

uint8_t Nearest(const Tables& tables, const Lab& colour, PcChoice choice) {
  const int count = choice == PcChoice::kDark8 ? 8 : 16;
  uint8_t best = 0;
  double bestDistance = Distance(colour, tables.pc[0]);
  for (int i = 1; i < count; ++i) {
    double d = Distance(colour, tables.pc[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  return best;
}

// Nearest for both choices at once: the nearest of the first 8 is known
// when the search of all 16 is half-way, by the same comparisons.
struct BothChoices {
  uint8_t all16, dark8;
};

BothChoices NearestBoth(const Tables& tables, const Lab& colour) {
  BothChoices answers{};
  uint8_t best = 0;
  double bestDistance = Distance(colour, tables.pc[0]);
  for (int i = 1; i < 16; ++i) {
    if (i == 8) answers.dark8 = best;
    double d = Distance(colour, tables.pc[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(i);
    }
  }
  answers.all16 = best;
  return answers;
}

uint32_t PaletteRgb(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return static_cast<uint32_t>(grey * 0x010101);
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return static_cast<uint32_t>(kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 |
                               kLevels[cube % 6]);
}

Tables BuildTables() {
  Tables tables;
  for (int component = 0; component < 256; ++component) {
    tables.linear[component] = Linear(component);
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = kPcRgb[i];
    tables.pc[i] = ToLab(tables.linear, static_cast<int>(rgb >> 16),
                         static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
  }
  for (PcChoice choice : {PcChoice::kAll16, PcChoice::kDark8}) {
    auto& map = tables.palette[static_cast<int>(choice)];
    for (int index = 0; index < 256; ++index) {
      if (index < 16) {
        // The first sixteen are the terminal's own colours, not fixed RGB.
        const uint8_t pc = AnsiToPcColour(index);
        map[index] = choice == PcChoice::kDark8 ? pc & 7 : pc;
        continue;
      }
      const uint32_t rgb = PaletteRgb(index);
      map[index] = Nearest(tables,
                           ToLab(tables.linear, static_cast<int>(rgb >> 16),
                                 static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)),
                           choice);
    }
  }
  return tables;
}

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace

uint8_t NearestPcColour(int red, int green, int blue, PcChoice choice) {
  const Tables& tables = GetTables();
  return Nearest(tables,
                 ToLab(tables.linear, std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                       std::clamp(blue, 0, 255)),
                 choice);
}

uint8_t PcColourCache::Nearest(int red, int green, int blue, PcChoice choice) {
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  // The whole RGB value is the key, kept in the entry beside its answers,
  // so a hit can only give what the conversion would. Both choices are
  // kept: a colour of half-block art is often a foreground in one cell and
  // a background in the next.
  const uint32_t key = static_cast<uint32_t>(red << 16 | green << 8 | blue) | kUsed;
  // Neighbouring colours of a gradient differ in their low bits: the
  // multiplication spreads them over the whole table.
  uint32_t& entry = entries_[key * 0x9E3779B1u >> (32 - kIndexBits)];
  if (entry >> 7 != key) {
    const Tables& tables = GetTables();
    const BothChoices answers = NearestBoth(tables, ToLab(tables.linear, red, green, blue));
    entry = key << 7 | static_cast<uint32_t>(answers.dark8) << 4 | answers.all16;
  }
  return static_cast<uint8_t>(choice == PcChoice::kDark8 ? entry >> 4 & 7 : entry & 15);
}

uint8_t PaletteToPcColour(uint8_t index, PcChoice choice) {
  return GetTables().palette[static_cast<int>(choice)][index];
}

uint32_t PcColourRgb(uint8_t colour) {
  return kPcRgb[colour & 15];
}

}  // namespace corvane
