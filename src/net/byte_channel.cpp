/*
 * Maps serial-port-style channel calls onto a Connection, so code written for a port drives a
 * network link. Every send goes through SendUnlessEsc, so Esc can give up a slow send.
 */
#include "net/byte_channel.h"

#include "net/connection.h"

namespace corvane {

void ChannelSendString(Connection& connection, std::string_view text) {
  connection.SendUnlessEsc(text);
}

bool ChannelCharReady(Connection& connection) {
  return connection.DataWaiting();
}

int32_t ChannelReadByte(Connection& connection, uint8_t& byte) {
  // Returns Receive's count as is, which is -1 without a connection.
  return connection.Receive(&byte, 1);
}

void ChannelPutByte(Connection& connection, uint8_t byte) {
  connection.SendUnlessEsc(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

bool ChannelConnected(const Connection& connection) {
  return connection.Open();
}

void ChannelFlushOutput(Connection&) {
  // Nothing is held back on this side.
}

void ChannelPurgeInput(Connection& connection) {
  uint8_t scratch[1024];
  // Discards input in 1 KB reads until Receive returns zero or less.
  while (connection.Receive(scratch, sizeof scratch) > 0) {
  }
}

void ChannelClose(Connection& connection) {
  connection.Close();
}

void ChannelSendBreak(Connection& connection) {
  connection.transport().SendBreak();
}

}  // namespace corvane
