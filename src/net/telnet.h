// The telnet layer: takes commands out of received blocks, answers option
// negotiation, and sends typed characters with the local-echo rules.
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
                  EL = 248, EC = 247, AYT = 246, SE = 240;
constexpr uint8_t TELOPT_BINARY = 0, TELOPT_ECHO = 1, TELOPT_SGA = 3, TELOPT_TTYPE = 24,
                  TELOPT_NAWS = 31, TELOPT_LINEMODE = 34;

// Option bits of TelnetState::localOptions / remoteOptions.
constexpr uint8_t kOptionTerminalType = 1 << 1, kOptionBinary = 1 << 2, kOptionEcho = 1 << 3,
                  kOptionLinemode = 1 << 4;
constexpr int kCommandBufferSize = 128;

struct TelnetState {
  uint8_t localOptions = 8;   // bit 1 TERMINAL-TYPE, 2 BINARY, 3 ECHO, 4 LINEMODE
  uint8_t remoteOptions = 0;  // bit 1 TERMINAL-TYPE, 2 BINARY, 3 ECHO (remote echoes)
  // The command being collected: [0] IAC, [1] the command, [2] the option,
  // [3] the first subnegotiation byte. A subnegotiation that would grow past
  // the buffer is dropped and the filter goes back to text.
  uint8_t commandBuffer[kCommandBufferSize] = {};
  int16_t commandLength = 0;  // 0 means not inside a command
};

extern TelnetState telnetState;

void ResetTelnetState();
// Takes the telnet commands out of a received block, answers them on
// session.socket, and returns the text that is left for display.
ShortString TelnetFilter(const ShortString& block);
// Acts on the command in commandBuffer once it is complete; a doubled IAC
// puts the data byte 255 into output.
void HandleTelnetCommand(ShortString& output);
// DO/DONT/WILL/WONT for one of the option bits above, with its reply.
void ApplyOptionCommand(uint8_t bit);
// Sends one typed character, echoing it locally unless the remote side echoes.
void TelnetSendKey(uint8_t ch);
bool LocalEchoOn();

}  // namespace corvane
