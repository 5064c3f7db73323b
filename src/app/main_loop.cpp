#include "app/main_loop.h"

#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_objects.h"
#include "app/key_commands.h"
#include "app/received_block.h"
#include "app/session_end.h"
#include "net/connection.h"
#include "platform/clock.h"
#include "platform/key_source.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "transfer/run_transfer.h"
#include "util/session.h"

namespace corvane {

namespace {

// How long an idle pass may wait for a key or data: nothing else is due
// sooner (the clock shows minutes), and the wait ends the moment either
// arrives.
constexpr int kIdleWaitMillis = 500;
// How long the rest of a transfer start cut by a receive may take to come
// before what was held back of it is shown as the board's text.
constexpr int kHeldStartWaitMillis = 100;

struct Readiness {
  bool terminal = false;    // input, or a hang-up, on the key source's descriptor
  bool connection = false;  // data, a close or an error on the socket
};

// The one system call of a pass. An interrupted poll (a resize signal)
// reports nothing; the key source remembers the signal itself.
Readiness PollTerminalAndConnection(Clock& clock, int keyDescriptor, int socket,
                                    int timeoutMillis) {
  pollfd descriptors[2];
  nfds_t count = 0;
  int keySlot = -1, socketSlot = -1;
  if (keyDescriptor >= 0) {
    keySlot = static_cast<int>(count);
    descriptors[count++] = pollfd{keyDescriptor, POLLIN, 0};
  }
  if (socket > 0) {
    socketSlot = static_cast<int>(count);
    descriptors[count++] = pollfd{socket, POLLIN, 0};
  }
  Readiness ready;
  if (count == 0) {
    if (timeoutMillis > 0) clock.SleepMillis(timeoutMillis);
    return ready;
  }
  if (poll(descriptors, count, timeoutMillis) <= 0) return ready;
  ready.terminal = keySlot >= 0 && descriptors[keySlot].revents != 0;
  ready.connection = socketSlot >= 0 && descriptors[socketSlot].revents != 0;
  return ready;
}

// Nothing in hand: what may be the first part of a transfer start waits a
// moment for its rest (when none comes it was the board's text), then
// everything received so far goes on the screen before the program sleeps
// until a key or data comes. (Only here: a pass that merely emptied the
// read-ahead buffer must not present out of turn.)
Readiness WaitWhileIdle(AppObjects& app, int keyDescriptor) {
  if (app.received.HeldBack()) {
    Readiness ready =
        PollTerminalAndConnection(app.clock, keyDescriptor, session.socket, kHeldStartWaitMillis);
    if (ready.terminal || ready.connection) return ready;
    app.received.ShowHeldBack();
  }
  PresentScreen();
  return PollTerminalAndConnection(app.clock, keyDescriptor, session.socket, kIdleWaitMillis);
}

// Whether keys and received data are there for this pass, waiting for
// either when neither is.
Readiness LookForWork(AppObjects& app, int keyDescriptor) {
  bool keysInHand = app.keys.KeysPending();
  const bool dataInHand = app.connection.HoldsUnread();
  Readiness ready = PollTerminalAndConnection(app.clock, keyDescriptor, session.socket, 0);
  // A resize signal that interrupted the look above is noted by now.
  keysInHand = keysInHand || app.keys.KeysPending();
  if (!keysInHand && !dataInHand && !ready.terminal && !ready.connection)
    ready = WaitWhileIdle(app, keyDescriptor);
  return Readiness{keysInHand || ready.terminal, dataInHand || ready.connection};
}

// One slice from the connection onto its way to the screen; the count
// received (0: the connection has ended, below 0: nothing to read).
int ReceiveSlice(Connection& connection, ReceivedPath& path) {
  uint8_t slice[kReceiveSlice];
  const int received = connection.Receive(slice, kReceiveSlice);
  if (received > 0)
    path.Handle(
        std::string_view(reinterpret_cast<const char*>(slice), static_cast<size_t>(received)));
  return received;
}

// A transfer (started by a received block or by a key) may have read past
// its end: the board's text after it belongs on the terminal. True when
// there was any.
bool ShowTextAfterTransfer(AppObjects& app) {
  const std::string rest = app.transfers.TakeUnreadLinkInput();
  if (rest.empty()) return false;
  // Whatever was held back came before the transfer.
  if (app.received.HeldBack()) app.received.ShowHeldBack();
  app.received.ShowBoardText(rest);
  return true;
}

}  // namespace

void MainLoopPass(AppObjects& app) {
  app.terminal.statusBar.UpdateClock();
  const int keyDescriptor = app.keys.PollDescriptor();
  const Readiness work = LookForWork(app, keyDescriptor);

  // A source without a descriptor (a script) is simply asked every pass.
  if (work.terminal || keyDescriptor < 0) {
    if (KeyAvailable()) HandleTerminalKey(app);
  }
  const int received = work.connection ? ReceiveSlice(app.connection, app.received) : -1;
  const bool textAfterTransfer = ShowTextAfterTransfer(app);
  if (received > 0 || textAfterTransfer) PresentScreenIfDue();
  if (received == 0) {
    // The board's last bytes are its text: no start can follow them now.
    if (app.received.HeldBack()) app.received.ShowHeldBack();
    EndSession(app.terminal, app.connection, app.capture, app.clock);
  }
}

void RunMainLoop(AppObjects& app) {
  for (;;) MainLoopPass(app);
}

}  // namespace corvane
