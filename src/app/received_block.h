// The one way received bytes reach the screen, for the main loop and for
// every tool that replays what a board sent (the capture dump, the fuzz
// target, the benchmarks): the connection's blocks, with their telnet
// commands already taken out by the transport, pass the ZMODEM start
// detector, then the text goes to the emulator, or as it is with emulation
// off.
#pragma once

#include <string_view>

#include "screen/terminal.h"
#include "transfer/auto_download.h"
#include "transfer/start_detector.h"

namespace corvane {

class Clock;
class SessionCapture;
class TransferRunner;

// The main loop's pass: at most this many received bytes between two looks
// at the keyboard and the clock.
constexpr int kReceiveSlice = 150;

// Where a recorded block comes from, which decides the steps it takes.
enum class ReceivedFrom {
  // Bytes as the emulator gets them (an art file, a session capture): drawn
  // as they are.
  kPlainRecording,
};

// Takes one recorded block of at most kReceiveSlice bytes onto the screen.
void HandleReceivedBlock(Terminal& terminal, std::string_view block, ReceivedFrom from);

// The open connection's bytes as its transport hands them over: a ZMODEM
// start runs the transfer or the upload prompt, the rest is board text.
// Keeps what one receive leaves for the next.
class ReceivedPath {
 public:
  // The clock tells a declined receiver's answers from a new receiver; the
  // terminal's emulator draws the board's text.
  ReceivedPath(Terminal& terminal, SessionCapture& capture, TransferRunner& transfers, Clock& clock)
      : terminal_(terminal), capture_(capture), transfers_(transfers), clock_(clock) {}
  ReceivedPath(const ReceivedPath&) = delete;
  ReceivedPath& operator=(const ReceivedPath&) = delete;

  // Takes one block of at most kReceiveSlice bytes through the whole path.
  void Handle(std::string_view block);

  // Whether the last receive ended in what may be the first part of a
  // transfer start, held back from the screen until the next receive.
  bool HeldBack() const { return !detector_.Held().empty(); }
  // Shows what was held back: nothing came to make it a start.
  void ShowHeldBack();

  // Board text with the telnet layer already taken out, onto the screen.
  void ShowBoardText(std::string_view text);

 private:
  void ShowConnectionBlock(std::string_view block);

  Terminal& terminal_;
  SessionCapture& capture_;
  TransferRunner& transfers_;
  Clock& clock_;
  // What the receives may still hold of a ZMODEM start.
  StartDetector detector_;
  // A board's receiver the user declined, whose starts are not asked again.
  DeclinedReceiver declined_;
};

}  // namespace corvane
