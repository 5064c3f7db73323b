// Byte-level operations on the one open connection, shaped like a serial
// port: ready, read, put, purge, carrier, break. Sends go out whole (255
// doubled on telnet); while one waits for a board that reads slowly, Esc
// gives up the rest of it.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/connection.h"
#include "util/short_string.h"

namespace corvane {

void ChannelSendString(std::string_view text);
inline void ChannelSendString(const ShortString& text) {
  ChannelSendString(text.view());
}
inline void ChannelSendString(const char* text) {
  ChannelSendString(std::string_view(text));
}
bool ChannelCharReady();
int32_t ChannelReadByte(uint8_t& byte);
void ChannelPutByte(uint8_t byte);
bool ChannelConnected();
void ChannelFlushOutput();
void ChannelPurgeInput();
void ChannelClose();
void ChannelSendBreak();

}  // namespace corvane
