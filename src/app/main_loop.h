// The main loop of terminal mode: keys to the board or to commands, received
// bytes to the screen, the status-bar clock, the end of a session.
#pragma once

#include "screen/terminal.h"

namespace corvane {

struct AppObjects;

// One pass: the clock, at most one key, at most one slice of received data.
// A single poll() over the terminal and the connection tells which of them
// to ask; while neither has anything, a second one waits for the next.
void MainLoopPass(AppObjects& app);

[[noreturn]] void RunMainLoop(AppObjects& app);

}  // namespace corvane
