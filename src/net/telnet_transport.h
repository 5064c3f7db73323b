// The telnet transport: a plain TCP socket, on which one telnet session
// speaks. Its receive hands back the board's data with the commands taken
// out and answered; every send goes out whole with its 255s doubled, so no
// caller can forget the doubling or do it twice.
#pragma once

#include <cstdint>
#include <string>

#include "net/read_ahead.h"
#include "net/telnet.h"
#include "net/transport.h"

namespace corvane {

class TelnetSocket;

class TelnetTransport final : public Transport {
 public:
  // Takes over socket, which the main loop reads without waiting.
  explicit TelnetTransport(int socket, TelnetTerminal* terminal = nullptr);
  int Socket() const { return socket_; }

  // The board's data: the commands in what arrived are answered here. A
  // receive that held commands only gives -1, as when nothing is waiting.
  int Receive(uint8_t* buffer, int capacity) override;
  bool Send(std::string_view data, SendCancelled cancelled = nullptr) override;
  void SendKey(uint8_t ch, SendCancelled cancelled) override;
  bool LocalEchoOn() const override { return session_.LocalEchoOn(); }
  void ToggleLocalEcho() override { session_.ToggleLocalEcho(); }
  void SetByteStream(bool on) override { byteStream_ = on; }
  void AttachTerminal(TelnetTerminal* terminal) override { session_.AttachTerminal(terminal); }
  // The read-ahead sits under the telnet session, so each command is acted
  // on when the reader reaches it, under the rule the reader has set.
  bool ReadsAhead() const override { return true; }
  bool DataWaiting() override { return raw_.DataWaiting(); }
  bool HoldsUnread() const override { return raw_.HoldsUnread(); }
  int PollDescriptor() const override { return socket_; }
  void SendBreak() override;
  // Tells a server that asked for the window size (DO NAWS) the new one.
  void Resize(int columns, int rows) override;
  // Asks for binary mode in both directions; every receive is acknowledged
  // at once until the transfer ends.
  void BeginTransfer() override;
  void EndTransfer() override;
  void Close() override;
  bool SpeaksTelnet() const override { return true; }

  TelnetSession& Session() { return session_; }

 private:
  bool SendAll(std::string_view bytes, SendCancelled cancelled);
  void SendReplies();

  int socket_;
  TelnetSocket* socketSide_;  // owned by raw_
  ReadAheadTransport raw_;
  TelnetSession session_;
  bool byteStream_ = false;
  // Kept between sends and receives: a transfer sends thousands of blocks
  // a second.
  std::string escaped_;
  std::string replies_;
};

}  // namespace corvane
