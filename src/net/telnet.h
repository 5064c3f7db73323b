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

struct TelnetState {
  uint8_t localOptions = 8;   // bit 1 TERMINAL-TYPE, 2 BINARY, 3 ECHO, 4 LINEMODE
  uint8_t remoteOptions = 0;  // bit 1 TERMINAL-TYPE, 2 BINARY, 3 ECHO (remote echoes)
  uint8_t commandBuffer[128] = {};
  int16_t commandLength = 0;
};

extern TelnetState telnetState;

void ResetTelnetState();
ShortString TelnetFilter(const ShortString& block);
void TelnetSendKey(uint8_t ch);
bool LocalEchoOn();

}  // namespace corvane
