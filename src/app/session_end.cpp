#include "app/session_end.h"

#include "net/sockets.h"
#include "net/telnet.h"
#include "platform/program_exit.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/strings.h"

namespace corvane {

void EndSession() {
  session.connectedHost.clear();
  screen.CurrentAttr = 7;
  ResetEmulator();
  int column = WindowColumn();
  int row = TerminalRow();
  SetWindow(1, screen.TerminalTop, 80, 25);
  MoveInWindow(column, row);
  ResetTelnetState();

  ShortString notice = "\x1b[0m\r\nConnection Closed to ";
  notice += session.dialHost;
  notice += "/";
  notice += IntToStr(session.dialPort);
  notice += "\r\n";
  Emulate(notice);

  CloseSocket(session.socket);
  session.socket = 0;
  if (session.quitAfterDisconnect) ExitProgram(0);
}

}  // namespace corvane
