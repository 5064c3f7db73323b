#include "net/connection.h"

#include "net/read_ahead.h"
#include "net/telnet.h"
#include "net/telnet_codec.h"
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

// The one connection of the process and the terminal it serves. One
// object, so that the program can take it over whole.
struct ConnectionSlot {
  std::unique_ptr<Transport> installed;
  NoConnection none;
  TelnetTerminal* terminal = nullptr;
};
ConnectionSlot slot;

}  // namespace

void InstallConnection(std::unique_ptr<Transport> transport) {
  // Every reader, the main loop and a transfer alike, goes through the one
  // read-ahead buffer, so no byte is skipped when one hands over to another.
  if (transport && !transport->ReadsAhead())
    transport = std::make_unique<ReadAheadTransport>(std::move(transport));
  if (transport) transport->AttachTerminal(slot.terminal);
  slot.installed = std::move(transport);
  session.socket = slot.installed ? slot.installed->PollDescriptor() : 0;
}

void AttachConnectionTerminal(TelnetTerminal* terminal) {
  slot.terminal = terminal;
  if (slot.installed) slot.installed->AttachTerminal(terminal);
}

bool ConnectionOpen() {
  return slot.installed != nullptr;
}

Transport& Connection() {
  if (slot.installed) return *slot.installed;
  return slot.none;
}

bool ConnectionSpeaksTelnet() {
  return Connection().SpeaksTelnet();
}

bool ConnectionSend(std::string_view data, SendCancelled cancelled) {
  if (!slot.installed) return false;
  if (data.empty()) return true;
  return slot.installed->Send(data, cancelled);
}

bool EscWhileSending() {
  return slot.terminal != nullptr && slot.terminal->UserGaveUpSend();
}

void TelnetSendKey(uint8_t ch) {
  if (slot.installed) {
    slot.installed->SendKey(ch, EscWhileSending);
    return;
  }
  // Offline the keys still show as typed, by the telnet rules of a
  // session that has not begun.
  TelnetSession offline(slot.terminal);
  if (!slot.none.LocalEchoOn()) offline.ToggleLocalEcho();
  offline.SendKey(ch, slot.none, nullptr);
}

bool LocalEchoOn() {
  return Connection().LocalEchoOn();
}

int ConnectionReceive(uint8_t* buffer, int capacity) {
  if (!slot.installed) return -1;
  return slot.installed->Receive(buffer, capacity);
}

bool ConnectionDataWaiting() {
  return slot.installed && slot.installed->DataWaiting();
}

bool ConnectionHoldsUnread() {
  return slot.installed && slot.installed->HoldsUnread();
}

void CloseConnection() {
  if (slot.installed) slot.installed->Close();
  slot.installed.reset();
  if (!slot.none.LocalEchoOn()) slot.none.ToggleLocalEcho();
  session.socket = 0;
}

}  // namespace corvane
