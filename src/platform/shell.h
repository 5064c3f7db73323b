// The user's command interpreter, run with the terminal handed over to it.
#pragma once

#include <string>

namespace corvane {

class TerminalFrontEnd;

// Gives the terminal back (curses suspended), prints header (UTF-8 text),
// runs $SHELL (else /bin/sh) interactively until the user leaves it, then
// takes the terminal again in raw mode and redraws the last screen.
void RunUserShell(TerminalFrontEnd& frontEnd, const std::string& header);

}  // namespace corvane
