// iCE colours change only how the blink bit is drawn: the emulator leaves the
// same attribute bytes either way.
#include "platform/cell_look.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "screen/emulator.h"
#include "screen/screen.h"

namespace corvane {
namespace {

class BrightnessConsole : public Console {
 public:
  void Present(const ScreenImage&, int, int, CursorSize) override {}
  void Beep() override {}
  void SetTitle(std::string_view) override {}
  void SetBrightBackgrounds(bool on) override { bright = on; }
  bool bright = false;
};

// A line of iCE art: bright blue and bright red backgrounds through the
// blink bit, then a plain one.
const std::string kArt = "\x1b[0;5;44m A \x1b[1;5;41mB\x1b[0;42mC";

ScreenImage Draw(Emulator& emulator_, bool ice) {
  ResetScreen();
  emulator_.AbandonSequence();
  emulator_.ChooseIceColours(ice);
  emulator_.ResetEmulator();
  emulator_.Emulate(kArt);
  return screen.cells;
}

TEST(IceColours, SameAttributesEitherWayAndOnlyTheDrawingDiffers) {
  BrightnessConsole console;
  InstallConsole(&console);
  Emulator emulator;
  const ScreenImage off = Draw(emulator, false);
  EXPECT_FALSE(console.bright);
  const ScreenImage on = Draw(emulator, true);
  EXPECT_TRUE(console.bright);
  InstallConsole(nullptr);
  emulator.ChooseIceColours(false);
  EXPECT_TRUE(off == on);
  EXPECT_EQ(on[1].attribute, 0x97);  // "A": grey on blue, blink bit
  EXPECT_EQ(on[3].attribute, 0xCF);  // "B": white on red, blink bit
  EXPECT_EQ(on[4].attribute, 0x27);  // "C": no blink bit

  struct Case {
    uint8_t attribute;
    int colours;
    bool ice;
    CellLook look;
  };
  // Terminal colours are in ANSI order: PC blue 1 is 4, PC red 4 is 1.
  const Case cases[] = {
      {0x97, 16, true, {7, 12, false, false}},  // bright blue background
      {0x97, 16, false, {7, 4, false, false}},  // the blink bit not shown
      {0xCF, 16, true, {15, 9, false, false}}, {0x27, 16, true, {7, 2, false, false}},
      {0x97, 8, true, {7, 4, false, false}},  // 8 colours: no bright backgrounds
      {0xCF, 8, true, {7, 1, true, false}},   // bright foreground as bold
      {0x97, 0, true, {0, 0, false, true}},   // no colours: background as reverse
      {0x0F, 0, false, {0, 0, true, false}},
  };
  for (const Case& c : cases) {
    const CellLook look = LookOfAttribute(c.attribute, c.colours, c.ice);
    SCOPED_TRACE(testing::Message()
                 << std::hex << int{c.attribute} << " " << c.colours << (c.ice ? " ice" : ""));
    EXPECT_EQ(look.foreground, c.look.foreground);
    EXPECT_EQ(look.background, c.look.background);
    EXPECT_EQ(look.bold, c.look.bold);
    EXPECT_EQ(look.reverse, c.look.reverse);
  }
}

}  // namespace
}  // namespace corvane
