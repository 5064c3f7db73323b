// What makes up one terminal: the emulator that reads the board's text onto
// the screen model, with the parts that live beside it. The program owns one
// and hands it to those that use it; a test or a fuzz input builds its own.
#pragma once

#include "screen/emulator.h"

namespace corvane {

struct Terminal {
  Emulator emulator;
};

}  // namespace corvane
