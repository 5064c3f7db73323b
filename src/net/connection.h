// The open connection (session.socket) through its transport. A connect
// installs the transport it made; a socket put into session.socket without
// one (start-up's telnet dial, tests) is spoken to as telnet.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "net/transport.h"

namespace corvane {

// Makes transport the connection's and its descriptor session.socket.
void InstallConnection(std::unique_ptr<Transport> transport);

// The transport of session.socket (a telnet one over it when none was
// installed for it). Only meaningful while session.socket is not 0.
Transport& Connection();
bool ConnectionSpeaksTelnet();
// Whether telnet applies on handle: for session.socket its transport says,
// any other handle is a telnet socket.
bool SpeaksTelnet(int handle);

// Each does nothing (or answers "nothing") without a connection.
void ConnectionSend(std::string_view data);
int ConnectionReceive(uint8_t* buffer, int capacity);
bool ConnectionDataWaiting();

// Closes the connection, forgets its transport and sets session.socket to 0.
void CloseConnection();

}  // namespace corvane
