// The open connection as a ZMODEM link's port: receives go through the
// connection's transport, which on telnet answers the server's commands and
// takes them out of the data; while the port lives they are a byte stream.
#pragma once

#include <cstdint>

#include "transfer/link_port.h"

namespace corvane {

class Connection;

class ConnectionPort : public LinkPort {
 public:
  // descriptor is the one of connection the transfer was started for: a
  // session that has ended since (any other descriptor) gives a port
  // without a carrier.
  ConnectionPort(Connection& connection, int32_t descriptor);
  // The connection's receives are the board's text again.
  ~ConnectionPort() override;
  ConnectionPort(const ConnectionPort&) = delete;
  ConnectionPort& operator=(const ConnectionPort&) = delete;

  int Receive(uint8_t* buffer, int capacity) override;
  void WaitForInput(int millis) override;
  void AwaitMore() override;
  bool Send(const uint8_t* bytes, size_t count) override;
  void SendBreak() override;
  bool Connected() const override;

 private:
  Connection& connection_;
  int socket_ = 0;
  bool telnet_ = true;
  bool closed_ = false;
};

}  // namespace corvane
