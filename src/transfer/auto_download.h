#pragma once

#include "util/short_string.h"

namespace corvane {

// Draws received text that belongs to the board.
using BoardTextProc = void (*)(const ShortString& block);

// Offered every received block that holds a CAN (24); may run a whole
// transfer and append bytes it read to the block. True when a transfer ran:
// the text before the start went to showBefore (when given) before the
// transfer, and the block holds only the start header and what followed it.
bool ZmodemDetect(ShortString& block, BoardTextProc showBefore = nullptr);

// Where a ZMODEM start in block begins: its first CAN, with the pad
// characters ("**") before it. Everything from there on belongs to the
// transfer, not to the screen. The block's size when it holds no CAN.
int ZmodemStartOffset(const ShortString& block);

}  // namespace corvane
