#include "net/telnet_transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>

#include "net/sockets.h"
#include "net/telnet.h"
#include "net/telnet_codec.h"

namespace corvane {

namespace {

// How long one wait for room lasts before a cancel is asked again.
constexpr int kRoomWaitMillis = 50;

}  // namespace

TelnetTransport::TelnetTransport(int socket) : socket_(socket) {
  SetBlocking(socket_, false);
  // A server's Data Mark comes as urgent data; in line it stays a telnet
  // command the filter knows, where out of band it would leave a bare IAC
  // that takes the board's next character with it.
  int on = 1;
  setsockopt(socket_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
}

void SetNoDelay(int socket, bool on) {
  int value = on ? 1 : 0;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

int TelnetTransport::Receive(uint8_t* buffer, int capacity) {
  return ReceiveBlock(socket_, buffer, capacity);
}

bool TelnetTransport::Send(std::string_view data, SendCancelled cancelled) {
  if (std::memchr(data.data(), IAC, data.size()) == nullptr) return SendAll(data, cancelled);
  escaped_.clear();
  AppendTelnetData(escaped_, data);
  return SendAll(escaped_, cancelled);
}

bool TelnetTransport::SendTelnetCommand(std::string_view command) {
  return SendAll(command, nullptr);
}

bool TelnetTransport::SendAll(std::string_view bytes, SendCancelled cancelled) {
  if (socket_ <= 0) return false;
  while (!bytes.empty()) {
    bool failed = false;
    long n = SendWithoutWaiting(socket_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size(), failed);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (failed) return false;
    if (cancelled && cancelled()) return false;
    // Returns the moment the socket can take more.
    WaitUntilWritable(socket_, kRoomWaitMillis);
  }
  return true;
}

bool TelnetTransport::DataWaiting() {
  return SocketReadable(socket_);
}

void TelnetTransport::SendBreak() {
  SendAll(kTelnetBreak, nullptr);
}

void TelnetTransport::Resize(int columns, int rows) {
  if (telnetState.localOptions & kOptionWindowSize)
    SendTelnetCommand(TelnetWindowSize(columns, rows));
}

void TelnetTransport::Close() {
  CloseSocket(socket_);
  socket_ = 0;
}

}  // namespace corvane
