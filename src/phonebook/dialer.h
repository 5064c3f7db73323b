// Dialling a host text: "host", "host port", "host:port", each optionally
// after "telnet://".
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

void ParseHostPort(ShortString text, ShortString& host, int32_t& port);
// Connects to the host text; true when connected.
bool CallHost(const ShortString& hostText);
// The text the dialer shows for a failed attempt.
const char* ConnectResultText(uint8_t result);

}  // namespace corvane
