// The connection and terminal-mode state shared by the whole program.
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

struct Session {
  int32_t socket = 0;  // the installed connection's descriptor; 0 means none
  ShortString connectedHost;
  ShortString dialHost;
  int32_t dialPort = 0;
  ShortString loginName;  // at most 30 characters
  ShortString password;   // at most 30 characters
  bool quitAfterDisconnect = false;
  bool emulationOn = true;
  bool doorwayMode = false;
  ShortString terminalType = "vt100";
};

extern Session session;

void ResetSession();

}  // namespace corvane
