#include "net/byte_channel.h"

#include <sys/socket.h>

#include <cerrno>

#include "net/connection.h"
#include "net/sockets.h"
#include "util/session.h"

namespace corvane {

void ChannelSendString(std::string_view text) {
  ConnectionSend(text);
}

bool ChannelCharReady() {
  return ConnectionDataWaiting();
}

int32_t ChannelReadByte(uint8_t& byte) {
  if (session.socket <= 0) return -1;
  if (!ConnectionSpeaksTelnet()) return Connection().Receive(&byte, 1);
  // Never waits, even when a caller left the socket in blocking mode.
  ssize_t received = recv(session.socket, &byte, 1, MSG_DONTWAIT);
  // A reset ends the connection just as a close does.
  if (received < 0 && errno == ECONNRESET) return 0;
  return static_cast<int32_t>(received);
}

void ChannelPutByte(uint8_t byte) {
  int sock = session.socket;
  if (sock <= 0) return;
  if (!ConnectionSpeaksTelnet()) {
    // Nothing is doubled where telnet does not apply.
    Connection().Send(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    return;
  }
  // Blocking for the send, so a full send buffer delays the byte instead of
  // dropping it; the main loop needs the socket non-blocking again after.
  SetBlocking(sock, true);
  (void)send(sock, &byte, 1, MSG_NOSIGNAL);
  if (byte == 255) (void)send(sock, &byte, 1, MSG_NOSIGNAL);
  SetBlocking(sock, false);
}

bool ChannelConnected() {
  return session.socket != 0;
}

void ChannelFlushOutput() {
  // Nothing is held back on this side.
}

void ChannelPurgeInput() {
  if (session.socket <= 0) return;
  uint8_t scratch[1024];
  while (ConnectionReceive(scratch, sizeof scratch) > 0) {
  }
}

void ChannelClose() {
  CloseConnection();
}

void ChannelSendBreak() {
  if (session.socket <= 0) return;
  Connection().SendBreak();
}

}  // namespace corvane
