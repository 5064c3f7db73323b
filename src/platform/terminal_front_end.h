// Bringing the terminal front end up and down: the curses console, the key
// decoder, and the signals that must give the terminal back before the
// program ends.
#pragma once

namespace corvane {

// Sets up the terminal (curses console and key source, both installed) and
// the signal handlers: SIGTERM, SIGHUP, SIGINT and SIGQUIT restore the
// terminal and end the process with status 128 + signal. False when there is
// no usable terminal; nothing is installed then.
bool StartTerminalFrontEnd();

// Gives the terminal back: bracketed paste off, cursor shape reset, endwin.
// Does nothing when the front end is not running; also runs at exit.
void StopTerminalFrontEnd();

// With break checking off SIGINT and SIGQUIT are ignored; on, they end the
// program like SIGTERM. On by default.
void SetBreakChecking(bool on);

}  // namespace corvane
