// The long-lived objects that terminal mode's keys and main loop work on.
// The Program owns them; this only lends them to the code that needs them.
#pragma once

namespace corvane {

class Clock;
class Connection;
class KeySource;
struct Preferences;
struct Phonebook;
class Dialer;
class SessionCapture;
class TransferRunner;
class ReceivedPath;
class TerminalFrontEnd;
struct Terminal;

struct AppObjects {
  // The host seams: the clock, and the key source the main loop waits on.
  Clock& clock;
  KeySource& keys;
  TerminalFrontEnd& frontEnd;
  // The screen's objects: emulator, backscroll, grab, status bar.
  Terminal& terminal;
  Connection& connection;
  Preferences& preferences;
  Phonebook& phonebook;
  Dialer& dialer;
  SessionCapture& capture;
  TransferRunner& transfers;
  ReceivedPath& received;
};

}  // namespace corvane
