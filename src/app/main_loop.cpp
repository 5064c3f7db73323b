#include "app/main_loop.h"

#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>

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
Readiness PollTerminalAndConnection(int keyDescriptor, int socket, int timeoutMillis) {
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
    if (timeoutMillis > 0) CurrentClock().SleepMillis(timeoutMillis);
    return ready;
  }
  if (poll(descriptors, count, timeoutMillis) <= 0) return ready;
  ready.terminal = keySlot >= 0 && descriptors[keySlot].revents != 0;
  ready.connection = socketSlot >= 0 && descriptors[socketSlot].revents != 0;
  return ready;
}

}  // namespace

void MainLoopPass(Terminal& terminal) {
  terminal.statusBar.UpdateClock();
  KeySource* keys = InstalledKeySource();
  const int keyDescriptor = keys != nullptr ? keys->PollDescriptor() : -1;
  bool keysInHand = keys != nullptr && keys->KeysPending();
  const bool dataInHand = ConnectionHoldsUnread();
  Readiness ready = PollTerminalAndConnection(keyDescriptor, session.socket, 0);
  // A resize signal that interrupted the look above is noted by now.
  keysInHand = keysInHand || (keys != nullptr && keys->KeysPending());
  const bool idle = !keysInHand && !dataInHand && !ready.terminal && !ready.connection;
  if (idle && ReceivedHeldBack()) {
    // What may be the first part of a transfer start waits a moment for its
    // rest; when none comes it was the board's text.
    ready = PollTerminalAndConnection(keyDescriptor, session.socket, kHeldStartWaitMillis);
    if (!ready.terminal && !ready.connection) ShowHeldBack(terminal);
  }
  if (idle && !ready.terminal && !ready.connection) {
    // Nothing to do: everything received so far goes on the screen before
    // the program sleeps. (Only here: a pass that merely emptied the
    // read-ahead buffer must not present out of turn.)
    PresentScreen();
    ready = PollTerminalAndConnection(keyDescriptor, session.socket, kIdleWaitMillis);
  }

  // A source without a descriptor (a script) is simply asked every pass.
  if (keysInHand || ready.terminal || (keys != nullptr && keyDescriptor < 0)) {
    if (KeyAvailable()) HandleTerminalKey(terminal);
  }

  int received = -1;
  if (dataInHand || ready.connection) {
    uint8_t slice[kReceiveSlice];
    received = ConnectionReceive(slice, kReceiveSlice);
    if (received > 0)
      HandleReceivedBlock(terminal, std::string_view(reinterpret_cast<const char*>(slice),
                                                     static_cast<size_t>(received)));
  }
  // A transfer (started by the block above or by a key) may have read past
  // its end: the board's text after it belongs on the terminal.
  const std::string rest = TakeUnreadLinkInput();
  if (!rest.empty()) {
    // Whatever was held back came before the transfer.
    if (ReceivedHeldBack()) ShowHeldBack(terminal);
    ShowBoardText(terminal, rest);
  }
  if (received > 0 || !rest.empty()) PresentScreenIfDue();
  if (received == 0) {
    // The board's last bytes are its text: no start can follow them now.
    if (ReceivedHeldBack()) ShowHeldBack(terminal);
    EndSession(terminal);
  }
}

void RunMainLoop(Terminal& terminal) {
  for (;;) MainLoopPass(terminal);
}

}  // namespace corvane
