// Bringing the terminal front end up and down: the curses console, the key
// decoder, and the signals that must give the terminal back before the
// program ends.
#pragma once

#include "platform/curses_console.h"
#include "platform/terminal_keys.h"

namespace corvane {

class TerminalFrontEnd {
 public:
  // The ways out of the program (ExitProgram, the exit handlers) give the
  // terminal back through the front end made last; destroying it stops it.
  TerminalFrontEnd();
  ~TerminalFrontEnd();
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  // Sets up the terminal (curses console and key source, both installed)
  // and the signal handlers: SIGTERM, SIGHUP, SIGINT and SIGQUIT restore the
  // terminal and end the process with status 128 + signal. False when there
  // is no usable terminal; nothing is installed then.
  bool Start();

  // Gives the terminal back: bracketed paste off, cursor shape reset, endwin.
  // Does nothing when the front end is not running.
  void Stop();

  // With break checking off SIGINT and SIGQUIT are ignored; on, they end the
  // program like SIGTERM. On by default.
  void SetBreakChecking(bool on);

  CursesConsole& console() { return console_; }
  TerminalKeySource& keys() { return keys_; }

 private:
  void InstallSignalHandlers();

  CursesConsole console_;
  TerminalKeySource keys_;
  bool running_ = false;
  bool breakChecking_ = true;
};

// Gives the terminal back through the program's front end, for the ways out
// of the program; nothing when there is none or it is not running.
void StopTerminalFrontEnd();

}  // namespace corvane
