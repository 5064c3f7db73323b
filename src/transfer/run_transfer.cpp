#include "transfer/run_transfer.h"

#include "net/connection.h"
#include "net/telnet.h"
#include "net/telnet_transport.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "transfer/receiver.h"
#include "transfer/sender.h"
#include "transfer/transfer_summary.h"
#include "transfer/transfer_window.h"
#include "transfer/zmodem_link.h"
#include "util/session.h"

namespace corvane {

bool transfersEnabled = true;

int32_t TransferConnection() {
  return ConnectionOpen() ? session.socket : 0;
}

namespace {

// The transfer window around one run of the receiver or the sender.
template <typename Run>
void InTransferWindow(int32_t connection, int32_t lineSpeed, const ShortString& name, bool sending,
                      Run run) {
  transferStatus.sending = sending;
  transferStatus.shownSpeed = static_cast<uint32_t>(lineSpeed);
  SetWindow(1, 1, 80, 25);
  screen.CurrentAttr = 7;
  ClearWindow();
  DrawWindowFrame();
  if (sending) WriteAt(13, 9, name, screen.CurrentAttr & 15, screen.CurrentAttr >> 4);
  MoveCursor(1, 1);

  // Until the server has agreed to send binary it puts a NUL after every
  // bare CR; the link takes those out until the agreement arrives.
  // Binary mode is a telnet matter; an SSH connection is binary already.
  const bool telnet = connection != 0 && ConnectionSpeaksTelnet();
  telnetState.serverStuffsCrNul = telnet && (telnetState.remoteOptions & kOptionBinary) == 0;
  telnetState.lastDataWasCr = false;
  if (telnet && (telnetState.remoteOptions & kOptionBinary) == 0) {
    ConnectionSendTelnetCommand(TelnetOptionCommand(DO, TELOPT_BINARY));
    telnetState.remoteOptions |= kOptionBinary;
  }
  if (telnet && (telnetState.localOptions & kOptionBinary) == 0) {
    ConnectionSendTelnetCommand(TelnetOptionCommand(WILL, TELOPT_BINARY));
    telnetState.localOptions |= kOptionBinary;
  }
  if (telnet) SetTransferMode(connection, true);
  HideCursor();
  run();
  if (telnet && ConnectionOpen()) SetTransferMode(connection, false);
  // The last picture is the final state, not the last one the redraw
  // interval let through.
  ShowFinalTransferState();
  // A failure or a skip must be readable before the window goes.
  HoldWindowAfterUncleanTransfer();
  ShowCursor();
  SetWindow(1, 1, 80, 25);
  MoveCursor(1, 25);
}

}  // namespace

void RunTransfer(int32_t connection, int32_t lineSpeed, const ShortString& name, bool sending) {
  InTransferWindow(connection, lineSpeed, name, sending, [&] {
    if (sending) {
      ZmodemSend(UpdateTransferWindow, DrawTransferWindow, connection, lineSpeed, name);
    } else {
      bool success = false;
      ZmodemReceive(success, UpdateTransferWindow, DrawTransferWindow, connection, lineSpeed,
                    name.str());
    }
  });
}

void RunUpload(int32_t connection, int32_t lineSpeed, const UploadRequest& request,
               const ShortString& label) {
  InTransferWindow(connection, lineSpeed, label, true, [&] {
    ZmodemSend(UpdateTransferWindow, DrawTransferWindow, connection, lineSpeed, request);
  });
}

}  // namespace corvane
