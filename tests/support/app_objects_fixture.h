// The program's long-lived objects as terminal mode reaches them, fresh for
// one test: what the Program owns in the running program.
//
//   FreshAppObjects objects(clock, keys);
//   MainLoopPass(objects.app);
//   FreshAppObjects quiet(clock, keys, false);   // transfers off
#pragma once

#include "app/app_objects.h"
#include "app/received_block.h"
#include "app/session_capture.h"
#include "config/preferences_file.h"
#include "net/connection.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"
#include "platform/clock.h"
#include "platform/key_source.h"
#include "platform/terminal_front_end.h"
#include "screen/terminal.h"
#include "transfer/run_transfer.h"

namespace corvane {

struct FreshAppObjects {
  // With transfers off a start is still seen, but none runs.
  FreshAppObjects(Clock& clock, KeySource& keys, bool transfersEnabled = true)
      : dialer(clock, connection),
        capture(clock, terminal.statusBar),
        transfers(connection, transfersEnabled),
        received(terminal, capture, transfers, clock),
        app{clock,     keys,   frontEnd, terminal,  connection, preferences,
            phonebook, dialer, capture,  transfers, received} {}
  ~FreshAppObjects() { capture.EndQuietly(); }

  TerminalFrontEnd frontEnd;  // never started: tests have no terminal
  Terminal terminal;
  Connection connection;
  Preferences preferences;
  Phonebook phonebook;
  Dialer dialer;
  SessionCapture capture;
  TransferRunner transfers;
  ReceivedPath received;
  AppObjects app;
};

}  // namespace corvane
