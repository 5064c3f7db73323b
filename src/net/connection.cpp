#include "net/connection.h"

#include "net/telnet_transport.h"
#include "util/session.h"

namespace corvane {

namespace {

std::unique_ptr<Transport> installed;
TelnetTransport plainTelnet;

}  // namespace

void InstallConnection(std::unique_ptr<Transport> transport) {
  installed = std::move(transport);
  session.socket = installed ? installed->PollDescriptor() : 0;
}

Transport& Connection() {
  if (installed && session.socket != 0 && installed->PollDescriptor() == session.socket)
    return *installed;
  plainTelnet.Rebind(session.socket);
  return plainTelnet;
}

bool ConnectionSpeaksTelnet() {
  return Connection().SpeaksTelnet();
}

bool SpeaksTelnet(int handle) {
  return handle != session.socket || ConnectionSpeaksTelnet();
}

void ConnectionSend(std::string_view data) {
  if (session.socket <= 0 || data.empty()) return;
  Connection().Send(data);
}

int ConnectionReceive(uint8_t* buffer, int capacity) {
  if (session.socket <= 0) return -1;
  return Connection().Receive(buffer, capacity);
}

bool ConnectionDataWaiting() {
  return session.socket > 0 && Connection().DataWaiting();
}

void CloseConnection() {
  if (session.socket > 0) Connection().Close();
  installed.reset();
  session.socket = 0;
}

}  // namespace corvane
