// The session's telnet layer: takes commands out of received blocks with the
// telnet codec, sends its answers on the connection, and sends typed
// characters with the local-echo rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/telnet_codec.h"
#include "util/short_string.h"

namespace corvane {

extern TelnetState telnetState;

void ResetTelnetState();
// Takes the telnet commands out of a received block, answers them on the
// connection, and returns the text that is left for display.
ShortString TelnetFilter(const ShortString& block);
// The same for a byte stream (a transfer): the commands are taken out of
// bytes in place and answered, only the NUL a server stuffs after CR is
// dropped, and the screen is left alone. Returns the data count.
size_t TelnetFilterStream(uint8_t* bytes, size_t count);
// Before a transfer: asks the server for binary mode in each direction that
// is neither agreed nor asked for already, and has the transfer's stream
// drop the NUL stuffed after CR until the server agrees to send binary.
void PrepareTransferBinary();
// Sends one typed character, echoing it locally unless the remote side echoes.
void TelnetSendKey(uint8_t ch);
bool LocalEchoOn();

}  // namespace corvane
