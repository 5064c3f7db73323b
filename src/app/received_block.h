// The one way received bytes reach the screen, for the main loop and for
// every tool that replays what a board sent (the capture dump, the fuzz
// target, the benchmarks): the connection's blocks pass the ZMODEM start
// detector first, then telnet commands are answered and taken out,
// then the text goes to the emulator, or as it is with emulation off.
#pragma once

#include <string_view>

#include "screen/terminal.h"

namespace corvane {

// The main loop's pass: at most this many received bytes between two looks
// at the keyboard and the clock.
constexpr int kReceiveSlice = 150;

// Where a block comes from, which decides the steps it takes.
enum class ReceivedFrom {
  // The open connection: telnet commands taken out when it speaks telnet,
  // and a ZMODEM start runs the transfer or the upload prompt.
  kConnection,
  // Bytes recorded from a telnet line (a wire recording, fuzz input): filtered,
  // but nothing can answer a transfer, so none starts.
  kTelnetRecording,
  // Bytes as the emulator gets them (an art file, a session capture): drawn
  // as they are.
  kPlainRecording,
};

// Takes one block of at most kReceiveSlice bytes through the whole path.
void HandleReceivedBlock(Terminal& terminal, std::string_view block,
                         ReceivedFrom from = ReceivedFrom::kConnection);

// Whether the connection's last receive ended in what may be the first part
// of a transfer start, held back from the screen until the next receive.
bool ReceivedHeldBack();
// Shows what was held back: nothing came to make it a start.
void ShowHeldBack(Terminal& terminal);

// Board text with the telnet layer already taken out, onto the screen.
void ShowBoardText(Terminal& terminal, std::string_view text);

}  // namespace corvane
