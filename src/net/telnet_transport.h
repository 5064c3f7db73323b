// The telnet transport: a plain TCP socket, on which the telnet layer speaks.
// Every send goes out whole with its 255s doubled, so no caller can forget
// the doubling or do it twice.
#pragma once

#include <string>

#include "net/transport.h"

namespace corvane {

class TelnetTransport final : public Transport {
 public:
  // Takes over socket, which the main loop reads without waiting.
  explicit TelnetTransport(int socket);
  int Socket() const { return socket_; }

  int Receive(uint8_t* buffer, int capacity) override;
  bool Send(std::string_view data, SendCancelled cancelled = nullptr) override;
  bool SendTelnetCommand(std::string_view command) override;
  bool DataWaiting() override;
  int PollDescriptor() const override { return socket_; }
  void SendBreak() override;
  // Tells a server that asked for the window size (DO NAWS) the new one.
  void Resize(int columns, int rows) override;
  void BeginTransfer() override;
  void EndTransfer() override;
  void Close() override;
  bool SpeaksTelnet() const override { return true; }

 private:
  bool SendAll(std::string_view bytes, SendCancelled cancelled);
  void SetTransferMode(bool on);

  int socket_;
  // Kept between sends: a transfer sends thousands of blocks a second.
  std::string escaped_;
  bool inTransfer_ = false;
  // When the transfer's quick acknowledgement was last renewed.
  uint64_t quickAckRenewed_ = 0;
};

}  // namespace corvane
