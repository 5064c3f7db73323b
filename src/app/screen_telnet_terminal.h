// The terminal as the connection sees it: the screen it echoes on and edits
// for a telnet server, the identity a server asks for, and Esc, which gives
// up a send the user made. The program owns one and attaches it to the
// connection at start-up.
#pragma once

#include <string_view>

#include "net/telnet_codec.h"

namespace corvane {

class ScreenTelnetTerminal final : public TelnetTerminal {
 public:
  TelnetIdentity Identity() const override;
  void EraseLine() override;
  void EraseCharacter() override;
  void EchoTyped(std::string_view text) override;
  void EchoLineEnd() override;
  bool UserGaveUpSend() override;
};

}  // namespace corvane
