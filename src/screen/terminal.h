// What makes up one terminal: the emulator that reads the board's text onto
// the screen model, with the parts that live beside it. The program owns one
// and hands it to those that use it; a test or a fuzz input builds its own.
#pragma once

#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/status_bar.h"

namespace corvane {

struct Terminal {
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Emulator emulator;
  StatusBar statusBar;
  Backscroll backscroll;
  Grab grab;
  BackscrollViewer viewer{backscroll, grab};
};

}  // namespace corvane
