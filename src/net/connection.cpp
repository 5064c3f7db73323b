#include "net/connection.h"

#include "net/read_ahead.h"
#include "util/session.h"

namespace corvane {

namespace {

// What Connection() gives when there is none: nothing goes anywhere.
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

std::unique_ptr<Transport> installed;
NoConnection none;

}  // namespace

void InstallConnection(std::unique_ptr<Transport> transport) {
  // Every reader, the main loop and a transfer alike, goes through the one
  // read-ahead buffer, so no byte is skipped when one hands over to another.
  if (transport) transport = std::make_unique<ReadAheadTransport>(std::move(transport));
  installed = std::move(transport);
  session.socket = installed ? installed->PollDescriptor() : 0;
}

bool ConnectionOpen() {
  return installed != nullptr;
}

Transport& Connection() {
  if (installed) return *installed;
  return none;
}

bool ConnectionSpeaksTelnet() {
  return Connection().SpeaksTelnet();
}

bool ConnectionSend(std::string_view data, SendCancelled cancelled) {
  if (!installed) return false;
  if (data.empty()) return true;
  return installed->Send(data, cancelled);
}

bool ConnectionSendTelnetCommand(std::string_view command) {
  if (!installed) return false;
  return installed->SendTelnetCommand(command);
}

int ConnectionReceive(uint8_t* buffer, int capacity) {
  if (!installed) return -1;
  return installed->Receive(buffer, capacity);
}

bool ConnectionDataWaiting() {
  return installed && installed->DataWaiting();
}

bool ConnectionHoldsUnread() {
  return installed && installed->HoldsUnread();
}

void CloseConnection() {
  if (installed) installed->Close();
  installed.reset();
  session.socket = 0;
}

}  // namespace corvane
