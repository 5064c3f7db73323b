// The end of a connection: clean terminal state, a closing notice, and the
// end of the program when the quit switch was given.
#pragma once

namespace corvane {

class SessionCapture;

// A capture running ends with the session.
void EndSession(SessionCapture& capture);

}  // namespace corvane
