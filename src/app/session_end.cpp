#include "app/session_end.h"

#include "app/date_time_format.h"
#include "app/session_capture.h"
#include "net/connection.h"
#include "platform/clock.h"
#include "platform/program_exit.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "util/session.h"
#include "util/strings.h"

namespace corvane {

void EndSession(Terminal& terminal, Connection& connection, SessionCapture& capture, Clock& clock) {
  capture.End();
  session.connectedHost.clear();
  SetWindowTitle();
  screen.CurrentAttr = 7;
  terminal.emulator.ResetEmulator();
  // The remote side may have narrowed the window with a scrolling region:
  // give the whole terminal area back without moving the cursor.
  int column = WindowColumn();
  int row = TerminalRow();
  SetWindow(1, screen.TerminalTop, 80, 25);
  MoveInWindow(column, row);

  ShortString notice = "\x1b[0m\r\nConnection Closed to ";
  notice += session.dialHost;
  notice += "/";
  notice += IntToStr(session.dialPort);
  notice += " @ ";
  notice += FormatDateTime("%h:%n %a", clock);
  notice += "\r\n";
  // Through the emulator even with emulation off, so the leading reset
  // clears the colours the board left behind.
  terminal.emulator.Emulate(notice);

  connection.Close();
  ShowConnectedMarker(false);
  if (session.quitAfterDisconnect) ExitProgram(0);
}

}  // namespace corvane
