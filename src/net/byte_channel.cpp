#include "net/byte_channel.h"

#include "net/connection.h"

namespace corvane {

void ChannelSendString(std::string_view text) {
  ConnectionSend(text, EscWhileSending);
}

bool ChannelCharReady() {
  return ConnectionDataWaiting();
}

int32_t ChannelReadByte(uint8_t& byte) {
  return ConnectionReceive(&byte, 1);
}

void ChannelPutByte(uint8_t byte) {
  ConnectionSend(std::string_view(reinterpret_cast<const char*>(&byte), 1), EscWhileSending);
}

bool ChannelConnected() {
  return ConnectionOpen();
}

void ChannelFlushOutput() {
  // Nothing is held back on this side.
}

void ChannelPurgeInput() {
  uint8_t scratch[1024];
  while (ConnectionReceive(scratch, sizeof scratch) > 0) {
  }
}

void ChannelClose() {
  CloseConnection();
}

void ChannelSendBreak() {
  Connection().SendBreak();
}

}  // namespace corvane
