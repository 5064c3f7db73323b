// The composition root: start-up builds one Program, which owns every
// long-lived object of the process and hands each object the others it uses
// through its constructor.
#pragma once

#include "app/app_objects.h"
#include "config/preferences_file.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"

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

  // Settings, preferences, phonebook and dialer.
  Preferences preferences_;
  Phonebook phonebook_;
  Dialer dialer_;
  AppObjects app_{preferences_, phonebook_, dialer_};
};

}  // namespace corvane
