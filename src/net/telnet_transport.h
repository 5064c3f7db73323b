// The telnet transport: a plain TCP socket, on which the telnet layer speaks.
#pragma once

#include "net/transport.h"

namespace corvane {

class TelnetTransport final : public Transport {
 public:
  explicit TelnetTransport(int socket = 0) : socket_(socket) {}
  void Rebind(int socket) { socket_ = socket; }
  int Socket() const { return socket_; }

  int Receive(uint8_t* buffer, int capacity) override;
  // One send of the whole text; like every send on the connection, its
  // result is not looked at.
  bool Send(std::string_view data) override;
  bool DataWaiting() override;
  int PollDescriptor() const override { return socket_; }
  void SendBreak() override;
  void Resize(int, int) override {}  // the telnet layer answers window-size requests
  void Close() override;
  bool SpeaksTelnet() const override { return true; }

 private:
  int socket_;
};

}  // namespace corvane
