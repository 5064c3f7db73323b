// The end of a connection: clean terminal state, a closing notice, and the
// end of the program when the quit switch was given.
#pragma once

#include "screen/terminal.h"

namespace corvane {

void EndSession(Terminal& terminal);

}  // namespace corvane
