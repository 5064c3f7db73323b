// The composition root: start-up builds one Program, which owns every
// long-lived object of the process and hands each object the others it uses
// through its constructor.
#pragma once

#include "app/app_objects.h"
#include "app/received_block.h"
#include "app/screen_telnet_terminal.h"
#include "app/session_capture.h"
#include "config/preferences_file.h"
#include "net/connection.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"
#include "platform/clock.h"
#include "platform/terminal_front_end.h"
#include "screen/terminal.h"
#include "transfer/run_transfer.h"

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
  // Host seams: the terminal the program runs on (curses console and key
  // source, with the signals that give it back), and the system clock, the
  // one that is never freed, since a detached connect worker may still read
  // it while the process ends. Started, the front end also installs its
  // console and key source for the screen code that looks them up.
  TerminalFrontEnd frontEnd_;
  Clock& clock_ = RealClock();

  // The terminal: screen model, emulator, status bar, backscroll.
  Terminal terminal_;

  // The connection: transport with its telnet session.
  // What the connection asks of the screen and the keyboard.
  ScreenTelnetTerminal connectionTerminal_;
  // The installed transport (or none) and the connect attempts that lead
  // to it. A detached connect worker holds its own attempt's record, never
  // this, so the program may end while one still runs.
  Connection connection_;

  // Settings, preferences, phonebook and dialer.
  Preferences preferences_;
  Phonebook phonebook_;
  Dialer dialer_{clock_, connection_};

  // The session's capture, the transfers, and the path of received bytes.
  SessionCapture capture_{clock_, terminal_.statusBar};
  TransferRunner transfers_{connection_};
  ReceivedPath received_{terminal_, capture_, transfers_, clock_};

  AppObjects app_{clock_,     frontEnd_.keys(), frontEnd_, terminal_,  connection_, preferences_,
                  phonebook_, dialer_,          capture_,  transfers_, received_};
};

}  // namespace corvane
