// The end of a connection: clean terminal state, a closing notice, and the
// end of the program when the quit switch was given.
#pragma once

#include "screen/terminal.h"

namespace corvane {

class Clock;
class Connection;
class SessionCapture;

// A capture running ends with the session; the notice gives the clock's
// time.
void EndSession(Terminal& terminal, Connection& connection, SessionCapture& capture, Clock& clock);

}  // namespace corvane
