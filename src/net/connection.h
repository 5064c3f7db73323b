// The open connection, through the transport the dialer installed for it.
// The installed transport decides whether there is a connection and what
// it speaks; session.socket only mirrors its descriptor (0 without one).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "net/transport.h"

namespace corvane {

// Makes transport the connection (null: none) and its descriptor
// session.socket. Receives read ahead up to 16 KB at a time through it. A
// transport replaced this way is not closed.
void InstallConnection(std::unique_ptr<Transport> transport);
bool ConnectionOpen();

// The installed transport; without one, a stand-in on which every send
// fails and nothing arrives.
Transport& Connection();
bool ConnectionSpeaksTelnet();

// Each does nothing (or answers "nothing") without a connection.
// Sends all of data (255 doubled on telnet), waiting for room; false when
// the connection failed, there is none, or cancelled said to give up.
bool ConnectionSend(std::string_view data, SendCancelled cancelled = nullptr);
// Telnet protocol bytes as they are; nothing where telnet does not apply.
bool ConnectionSendTelnetCommand(std::string_view command);
int ConnectionReceive(uint8_t* buffer, int capacity);
bool ConnectionDataWaiting();
// Received bytes are in hand that poll() on session.socket would not
// announce; needs no system call.
bool ConnectionHoldsUnread();

// Closes the connection, forgets its transport and sets session.socket to 0.
void CloseConnection();

}  // namespace corvane
