// One telnet session: the state of the options agreed with one server, the
// commands taken out of what it sends, the answers to them, and the echo
// rules for what the user types. The telnet transport owns one; nothing
// else keeps telnet state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/telnet_codec.h"
#include "net/transport.h"

namespace corvane {

class TelnetSession {
 public:
  explicit TelnetSession(TelnetTerminal* terminal = nullptr) : terminal_(terminal) {}

  // The terminal asked for the identity and told of edits; may be null.
  void AttachTerminal(TelnetTerminal* terminal) { terminal_ = terminal; }

  // Takes the commands out of count received bytes in place and appends
  // the answers to replies; returns the data count. Text for the screen
  // loses every NUL; a byte stream (a transfer) only the NUL a server that
  // has not agreed to binary stuffs after CR. An empty block ends a command
  // left pending.
  size_t Receive(uint8_t* bytes, size_t count, TelnetNulRule rule, std::string& replies);

  // Before a transfer: the requests for binary mode in each direction that
  // is neither agreed nor asked for already, for the caller to send. The
  // stream drops the NUL stuffed after CR until the server agrees to send
  // binary.
  std::string PrepareTransferBinary();

  // The remote side echoes once it has said WILL ECHO; the user may switch.
  bool LocalEchoOn() const { return (state_.remoteOptions & kOptionEcho) == 0; }
  void ToggleLocalEcho() { state_.remoteOptions ^= kOptionEcho; }
  // The server asked for the window size (DO NAWS), so a change is told.
  bool WindowSizeAsked() const { return (state_.localOptions & kOptionWindowSize) != 0; }

  // Sends one typed character through send with the echo rules: echoed on
  // the terminal unless the remote side echoes, Enter as CR LF then.
  void SendKey(uint8_t ch, Transport& send, SendCancelled cancelled);

  // The option state, for tests and fuzzing.
  TelnetState& State() { return state_; }
  const TelnetState& State() const { return state_; }

 private:
  TelnetIdentity Identity() const;

  TelnetState state_ = FreshState();
  TelnetTerminal* terminal_;

  static TelnetState FreshState() {
    TelnetState state;
    state.localOptions = kOptionEcho;
    return state;
  }
};

}  // namespace corvane
