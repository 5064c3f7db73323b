#include "transfer/connection_port.h"

#include <ctime>
#include <string_view>

#include "net/connection.h"
#include "net/sockets.h"
#include "util/session.h"

namespace corvane {

ConnectionPort::ConnectionPort(Connection& connection, int32_t descriptor)
    : connection_(connection) {
  // Only the open connection can carry a transfer; any other number (a
  // session that has ended) leaves the port without a carrier.
  socket_ = connection_.Open() && descriptor == session.socket ? descriptor : 0;
  telnet_ = socket_ == 0 || connection_.SpeaksTelnet();
  // A transfer's data keeps every byte, NUL included.
  if (socket_ > 0) connection_.transport().SetByteStream(true);
}

ConnectionPort::~ConnectionPort() {
  if (socket_ > 0 && connection_.Open() && socket_ == session.socket)
    connection_.transport().SetByteStream(false);
}

int ConnectionPort::Receive(uint8_t* buffer, int capacity) {
  if (socket_ <= 0 || closed_) return closed_ ? 0 : -1;
  // The transport takes out its own protocol; commands alone come as -1.
  const int n = connection_.Receive(buffer, capacity);
  if (n == 0) closed_ = true;
  return n;
}

void ConnectionPort::WaitForInput(int millis) {
  if (socket_ <= 0) return;
  // A transport may hold bytes it has already read off the socket.
  if (connection_.HoldsUnread() || (!telnet_ && connection_.DataWaiting())) return;
  WaitUntilReadable(socket_, millis);
}

void ConnectionPort::AwaitMore() {
  // A fifth of a millisecond: at loopback speeds tens of kilobytes, and
  // far below anything a user or a peer would notice.
  if (socket_ <= 0 || connection_.HoldsUnread()) return;
  const timespec pause{0, 200 * 1000};
  nanosleep(&pause, nullptr);
}

bool ConnectionPort::Send(const uint8_t* bytes, size_t count) {
  if (socket_ <= 0 || count == 0) return socket_ > 0;
  auto stopCheck = [this] { return StopChecked(); };
  const SendCancelled stop = SendCancelled::Calling(stopCheck);
  const bool sent =
      connection_.Send(std::string_view(reinterpret_cast<const char*>(bytes), count), stop);
  return sent || stop();
}

void ConnectionPort::SendBreak() {
  if (socket_ > 0) connection_.transport().SendBreak();
}

bool ConnectionPort::Connected() const {
  return socket_ != 0 && !closed_ && connection_.Open();
}

}  // namespace corvane
