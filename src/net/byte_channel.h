// Byte-level operations on the one open connection (session.socket), shaped
// like a serial port: ready, read, put, purge, carrier, break.
#pragma once

#include <cstdint>
#include <string_view>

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
