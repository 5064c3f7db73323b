#include "app/key_commands.h"

#include <cstdint>

#include "net/telnet.h"
#include "platform/program_exit.h"
#include "screen/keyboard.h"
#include "util/session.h"

namespace corvane {

namespace {
constexpr uint8_t kScanAltA = 30;
constexpr uint8_t kScanAltX = 45;
}  // namespace

// For now typed characters go to the remote side, Alt-A switches the emulator
// off and on, and Alt-X leaves the program; the other key commands of
// terminal mode are not here yet.
void HandleTerminalKey() {
  uint8_t key = ReadKey();
  if (key != 0) {
    TelnetSendKey(key);
    return;
  }
  uint8_t scanCode = ReadKey();
  if (scanCode == kScanAltA) session.emulationOn = !session.emulationOn;
  if (scanCode == kScanAltX) ExitProgram(0);
}

}  // namespace corvane
