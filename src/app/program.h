// The composition root: start-up builds one Program, which owns every
// long-lived object of the process and hands each object the others it uses
// through its constructor.
#pragma once

#include "screen/terminal.h"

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
  Terminal terminal_;

  // The connection: transport with its telnet session.

  // Settings, preferences, phonebook and dialer.
};

}  // namespace corvane
