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
// session.socket, serving the attached terminal. Receives read ahead up to
// 16 KB at a time through it. A transport replaced this way is not closed.
void InstallConnection(std::unique_ptr<Transport> transport);
// The terminal every connection serves from now on (null: none): told of
// echo and screen edits, asked what to tell a telnet server and whether
// the user gave up a send.
void AttachConnectionTerminal(TelnetTerminal* terminal);
bool ConnectionOpen();

// The installed transport; without one, a stand-in on which every send
// fails and nothing arrives.
Transport& Connection();
bool ConnectionSpeaksTelnet();

// Each does nothing (or answers "nothing") without a connection.
// Sends all of data (255 doubled on telnet), waiting for room; false when
// the connection failed, there is none, or cancelled said to give up.
bool ConnectionSend(std::string_view data, SendCancelled cancelled = nullptr);
// Sends one typed character with the connection's echo rules; without a
// connection it is only echoed (unless echo is off).
void TelnetSendKey(uint8_t ch);
bool LocalEchoOn();
// The cancel of the user's sends: Esc pressed while a send waits for room.
bool EscWhileSending();
int ConnectionReceive(uint8_t* buffer, int capacity);
bool ConnectionDataWaiting();
// Received bytes are in hand that poll() on session.socket would not
// announce; needs no system call.
bool ConnectionHoldsUnread();

// Closes the connection, forgets its transport and sets session.socket to 0;
// the echo switch goes back to local echo.
void CloseConnection();

}  // namespace corvane
