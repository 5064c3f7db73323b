// The open connection, through the transport the dialer installed for it,
// with the terminal it serves and the connect attempts that lead to it. The
// installed transport decides whether there is a connection and what it
// speaks; session.socket only mirrors its descriptor (0 without one).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "net/sockets.h"
#include "net/transport.h"

namespace corvane {

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Makes transport the connection (null: none) and its descriptor
  // session.socket, serving the attached terminal. Receives read ahead up to
  // 16 KB at a time through it. A transport replaced this way is not closed.
  void Install(std::unique_ptr<Transport> transport);
  // The terminal every connection serves from now on (null: none): told of
  // echo and screen edits, asked what to tell a telnet server and whether
  // the user gave up a send.
  void AttachTerminal(TelnetTerminal* terminal);
  bool Open() const { return installed_ != nullptr; }

  // The installed transport; without one, a stand-in on which every send
  // fails and nothing arrives.
  Transport& transport();
  bool SpeaksTelnet();

  // Each does nothing (or answers "nothing") without a connection.
  // Sends all of data (255 doubled on telnet), waiting for room; false when
  // the connection failed, there is none, or cancelled said to give up.
  bool Send(std::string_view data, SendCancelled cancelled = nullptr);
  // Send, given up when the user presses Esc while it waits for room.
  bool SendUnlessEsc(std::string_view data) { return Send(data, EscCancels()); }
  // Sends one typed character with the connection's echo rules; without a
  // connection it is only echoed (unless echo is off).
  void SendKey(uint8_t ch);
  bool LocalEchoOn();
  // The cancel of the user's sends: Esc pressed while a send waits for room.
  bool EscWhileSending() const;
  SendCancelled EscCancels() { return SendCancelled::Calling(escCheck_); }
  int Receive(uint8_t* buffer, int capacity);
  bool DataWaiting();
  // Received bytes are in hand that poll() on session.socket would not
  // announce; needs no system call.
  bool HoldsUnread();

  // Closes the connection, forgets its transport and sets session.socket to
  // 0; the echo switch goes back to local echo.
  void Close();

  // The connect attempts that may end in a connection here.
  ConnectAttempts& attempts() { return attempts_; }

 private:
  // What transport() gives when there is none: nothing goes anywhere.
  class NoConnection final : public Transport {
   public:
    int Receive(uint8_t*, int) override { return -1; }
    bool Send(std::string_view, SendCancelled) override { return false; }
    bool DataWaiting() override { return false; }
    int PollDescriptor() const override { return 0; }
    void SendBreak() override {}
    void Resize(int, int) override {}
    void Close() override {}
    bool SpeaksTelnet() const override { return false; }
  };
  struct EscCheck {
    const Connection& connection;
    bool operator()() const { return connection.EscWhileSending(); }
  };

  std::unique_ptr<Transport> installed_;
  NoConnection none_;
  TelnetTerminal* terminal_ = nullptr;
  EscCheck escCheck_{*this};
  ConnectAttempts attempts_;
};

}  // namespace corvane
