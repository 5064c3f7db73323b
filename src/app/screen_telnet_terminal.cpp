#include "app/screen_telnet_terminal.h"

#include "screen/keyboard.h"
#include "screen/screen.h"
#include "util/key_codes.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

using namespace std::string_view_literals;

// What the server hears when it asks: the emulation, the size of the
// terminal area, and whether binary is wanted.
TelnetIdentity ScreenTelnetTerminal::Identity() const {
  TelnetIdentity identity;
  identity.terminalType = session.terminalType.view();
  identity.columns = screen.OutputWindow.right;
  identity.rows = screen.OutputWindow.bottom - screen.TerminalTop + 1;
  identity.requestBinary = settings.binaryMode;
  return identity;
}

void ScreenTelnetTerminal::EraseLine() {
  ClearToLineEnd();
}

void ScreenTelnetTerminal::EraseCharacter() {
  WriteText("\b \b"sv);
}

void ScreenTelnetTerminal::EchoTyped(std::string_view text) {
  WriteText(text);
}

void ScreenTelnetTerminal::EchoLineEnd() {
  WriteLine();
}

bool ScreenTelnetTerminal::UserGaveUpSend() {
  return KeyAvailable() && ReadWholeKey().Is(kEsc);
}

}  // namespace corvane
