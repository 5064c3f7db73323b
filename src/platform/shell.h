// The user's command interpreter, run with the terminal handed over to it.
#pragma once

#include <string>

namespace corvane {

// Gives the terminal back (curses suspended), prints header (UTF-8 text),
// runs $SHELL (else /bin/sh) interactively until the user leaves it, then
// takes the terminal again in raw mode and redraws the last screen.
void RunUserShell(const std::string& header);

}  // namespace corvane
