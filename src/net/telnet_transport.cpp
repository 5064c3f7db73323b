#include "net/telnet_transport.h"

#include "net/sockets.h"

namespace corvane {

int TelnetTransport::Receive(uint8_t* buffer, int capacity) {
  return ReceiveBlock(socket_, buffer, capacity);
}

bool TelnetTransport::Send(std::string_view data) {
  SendString(socket_, data);
  return true;
}

bool TelnetTransport::DataWaiting() {
  return SocketReadable(socket_);
}

void TelnetTransport::SendBreak() {
  constexpr char kBreak[] = {static_cast<char>(255), static_cast<char>(243)};
  SendString(socket_, std::string_view(kBreak, sizeof kBreak));
}

void TelnetTransport::Close() {
  CloseSocket(socket_);
  socket_ = 0;
}

}  // namespace corvane
