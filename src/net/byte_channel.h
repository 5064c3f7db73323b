// Byte-level operations on a connection, shaped like a serial
// port: ready, read, put, purge, carrier, break. Sends go out whole (255
// doubled on telnet); while one waits for a board that reads slowly, Esc
// gives up the rest of it.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/connection.h"
#include "util/short_string.h"

namespace corvane {

void ChannelSendString(Connection& connection, std::string_view text);
inline void ChannelSendString(Connection& connection, const ShortString& text) {
  ChannelSendString(connection, text.view());
}
inline void ChannelSendString(Connection& connection, const char* text) {
  ChannelSendString(connection, std::string_view(text));
}
bool ChannelCharReady(Connection& connection);
int32_t ChannelReadByte(Connection& connection, uint8_t& byte);
void ChannelPutByte(Connection& connection, uint8_t byte);
bool ChannelConnected(const Connection& connection);
void ChannelFlushOutput(Connection& connection);
void ChannelPurgeInput(Connection& connection);
void ChannelClose(Connection& connection);
void ChannelSendBreak(Connection& connection);

}  // namespace corvane
