#include "net/connection.h"

#include "net/read_ahead.h"
#include "net/telnet.h"
#include "net/telnet_codec.h"
#include "util/session.h"

namespace corvane {

void Connection::Install(std::unique_ptr<Transport> transport) {
  // Every reader, the main loop and a transfer alike, goes through the one
  // read-ahead buffer, so no byte is skipped when one hands over to another.
  if (transport && !transport->ReadsAhead())
    transport = std::make_unique<ReadAheadTransport>(std::move(transport));
  if (transport) transport->AttachTerminal(terminal_);
  installed_ = std::move(transport);
  session.socket = installed_ ? installed_->PollDescriptor() : 0;
}

void Connection::AttachTerminal(TelnetTerminal* terminal) {
  terminal_ = terminal;
  if (installed_) installed_->AttachTerminal(terminal);
}

Transport& Connection::transport() {
  if (installed_) return *installed_;
  return none_;
}

bool Connection::SpeaksTelnet() {
  return transport().SpeaksTelnet();
}

bool Connection::Send(std::string_view data, SendCancelled cancelled) {
  if (!installed_) return false;
  if (data.empty()) return true;
  return installed_->Send(data, cancelled);
}

bool Connection::EscWhileSending() const {
  return terminal_ != nullptr && terminal_->UserGaveUpSend();
}

void Connection::SendKey(uint8_t ch) {
  if (installed_) {
    installed_->SendKey(ch, EscCancels());
    return;
  }
  // Offline the keys still show as typed, by the telnet rules of a
  // session that has not begun.
  TelnetSession offline(terminal_);
  if (!none_.LocalEchoOn()) offline.ToggleLocalEcho();
  offline.SendKey(ch, none_, nullptr);
}

bool Connection::LocalEchoOn() {
  return transport().LocalEchoOn();
}

int Connection::Receive(uint8_t* buffer, int capacity) {
  if (!installed_) return -1;
  return installed_->Receive(buffer, capacity);
}

bool Connection::DataWaiting() {
  return installed_ && installed_->DataWaiting();
}

bool Connection::HoldsUnread() {
  return installed_ && installed_->HoldsUnread();
}

void Connection::Close() {
  if (installed_) installed_->Close();
  installed_.reset();
  if (!none_.LocalEchoOn()) none_.ToggleLocalEcho();
  session.socket = 0;
}

}  // namespace corvane
