// The composition root: start-up builds one Program, which owns every
// long-lived object of the process and hands each object the others it uses
// through its constructor.
#pragma once

#include "app/screen_telnet_terminal.h"

namespace corvane {

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Reads the command line, starts the terminal and the modules, then runs
  // the main loop. Returns only the exit code of an ordinary end.
  int Run(int argc, char** argv);

 private:
  // The terminal: screen model, emulator, status bar, backscroll.

  // The connection: transport with its telnet session.
  // What the connection asks of the screen and the keyboard.
  ScreenTelnetTerminal connectionTerminal_;

  // Settings, preferences, phonebook and dialer.
};

}  // namespace corvane
