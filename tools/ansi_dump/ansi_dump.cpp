// Feeds a recorded byte stream through the emulator, in the 150-byte slices
// the main loop takes and by its own path, and prints the final 80x25 screen
// as UTF-8 text. The stream is what the emulator got (a session capture, an
// art file), so byte 255 is a character; --telnet reads a recording of the
// wire instead, telnet commands and all. With --colour each cell's colours
// are printed too, as ANSI SGR sequences. For bug reports ("this art looks
// wrong") and for checking art files by eye:
//
//   build/corvane_dump capture.ans
//   build/corvane_dump --telnet wire.bin
//   build/corvane_dump --colour tools/demo_board/art/harbour.ans
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/received_block.h"
#include "app/screen_telnet_terminal.h"
#include "net/telnet.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "util/colours.h"
#include "util/cp437.h"
#include "util/session.h"

namespace {

std::string Sgr(uint8_t attribute) {
  int fg = attribute & 15, bg = (attribute >> 4) & 7;
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[0;%d;%dm",
                fg >= 8 ? 90 + corvane::PcToAnsiColour(fg - 8) : 30 + corvane::PcToAnsiColour(fg),
                (attribute & 0x80 ? 100 : 40) + corvane::PcToAnsiColour(bg));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  bool colour = false, telnet = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--colour") == 0) {
      colour = true;
    } else if (std::strcmp(argv[i], "--telnet") == 0) {
      telnet = true;
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: %s [--colour] [--telnet] FILE\n", argv[0]);
    return 2;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path);
    return 2;
  }
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  ResetScreen();
  SetWindow(1, screen.TerminalTop, 80, 25);
  Terminal terminal;
  terminal.emulator.ResetEmulator();
  session.emulationOn = true;
  // A recording of a telnet line has its commands taken out by a session of
  // its own, as the connection would; its answers go nowhere.
  ScreenTelnetTerminal telnetTerminal;
  TelnetSession telnetSession(&telnetTerminal);
  for (size_t at = 0; at < bytes.size(); at += kReceiveSlice) {
    std::string block = bytes.substr(at, kReceiveSlice), replies;
    if (telnet)
      block.resize(telnetSession.Receive(reinterpret_cast<uint8_t*>(block.data()), block.size(),
                                         TelnetNulRule::kDropAll, replies));
    HandleReceivedBlock(terminal, block, ReceivedFrom::kPlainRecording);
  }

  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    int lastAttribute = -1;
    for (int column = 0; column < kScreenColumns; ++column) {
      const ScreenCell& cell = screen.cells[row * kScreenColumns + column];
      if (colour && cell.attribute != lastAttribute) {
        out += Sgr(cell.attribute);
        lastAttribute = cell.attribute;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.character));
    }
    out += colour ? "\x1b[0m\n" : "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
