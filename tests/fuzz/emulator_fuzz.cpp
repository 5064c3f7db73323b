// Received bytes as the main loop handles them: cut into blocks of at most
// 150 bytes at places the input chooses, each block through the telnet
// filter and then the emulator, by the main loop's own path. Whatever
// arrives, the cursor and the window must stay on the screen (ASan and UBSan
// watch every buffer on the way).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/received_block.h"
#include "app/screen_telnet_terminal.h"
#include "fuzz_support.h"
#include "net/byte_channel.h"
#include "net/telnet.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/short_string.h"

namespace {

corvane::fuzz::ReplyPeer peer;

void CheckScreenBounds() {
  const corvane::ScreenState& s = corvane::screen;
  const corvane::WindowRect& w = s.OutputWindow;
  // With AutoWrap off the column counts on past the edge (bounded by the
  // output driver); every emulator move stays within column 81.
  corvane::fuzz::Check(s.cursorRow >= 1 && s.cursorRow <= 25 && s.cursorColumn >= 1 &&
                       s.cursorColumn <= 10000 && w.left >= 1 && w.left <= w.right &&
                       w.right <= 80 && w.top >= 1 && w.top <= w.bottom && w.bottom <= 25 &&
                       (s.TerminalTop == 1 || s.TerminalTop == 2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return peer.Open() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  ResetScreen();
  ResetSettings();
  // The first byte picks the status bar and the colour settings, so both
  // terminal-area layouts are covered.
  uint8_t options = size > 0 ? data[0] : 0;
  screen.TerminalTop = (options & 1) ? 1 : 2;
  settings.vt100NormalColor = static_cast<uint8_t>(1 + (options >> 1) % 7);
  settings.vt100IntenseColor = static_cast<uint8_t>(1 + (options >> 4) % 7);
  SetWindow(1, screen.TerminalTop, 80, 25);
  session.doorwayMode = false;
  session.emulationOn = true;
  // A terminal of its own for each input, as a new session gets: nothing the
  // last input left in the parser or the modes carries over.
  Terminal terminal;
  EmulatorHooks hooks;
  hooks.reply = [](std::string_view reply) { ChannelSendString(peer.connection, reply); };
  terminal.emulator.SetHooks(std::move(hooks));
  terminal.emulator.ResetEmulator();

  // A recording of a telnet line: its commands are taken out by a session
  // of its own, which may edit the screen; its answers go nowhere.
  ScreenTelnetTerminal telnetTerminal;
  TelnetSession telnet(&telnetTerminal);
  fuzz::ReceivedBlocks blocks(data, size);
  for (std::string_view block; blocks.Next(block);) {
    std::string bytes(block), replies;
    const size_t text = telnet.Receive(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(),
                                       TelnetNulRule::kDropAll, replies);
    HandleReceivedBlock(terminal, std::string_view(bytes.data(), text),
                        ReceivedFrom::kPlainRecording);
    CheckScreenBounds();
  }
  // Once per input is enough to keep the socket's buffer from filling: one
  // input's replies are a few kilobytes at most.
  peer.Drain();
  return 0;
}
