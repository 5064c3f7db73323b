#include "app/received_block.h"

#include "app/session_capture.h"
#include "net/connection.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "transfer/auto_download.h"
#include "transfer/start_detector.h"
#include "util/session.h"
#include "util/short_string.h"

namespace corvane {

namespace {

// Board text onto the screen: through the emulator, or as it is with
// emulation off.
void Draw(Terminal& terminal, std::string_view text) {
  if (session.emulationOn) {
    terminal.emulator.Emulate(text);
  } else {
    WriteText(text);
  }
}

}  // namespace

// A block from the connection as the board meant it: the transport has
// taken out and answered its telnet commands already.
void ReceivedPath::ShowConnectionBlock(std::string_view block) {
  if (!block.empty()) ShowBoardText(block);
}

void ReceivedPath::ShowBoardText(std::string_view text) {
  // Every byte of board text that reaches the screen passes here, after the
  // telnet layer and outside any transfer: what a session capture records.
  capture_.Received(text);
  declined_.BoardText(text);
  Draw(terminal_, text);
}

void ReceivedPath::Handle(std::string_view bytes) {
  if (bytes.empty()) return;
  // A declined receiver answers the cancel with its own: that is not for
  // the screen, and a start behind it must still be seen.
  const StartDetector::Result found =
      detector_.Take(bytes, declined_.Answering(clock_.MonotonicMillis()));
  ShowConnectionBlock(found.text);
  if (found.start == StartDetector::Start::kNone) return;
  // The start header, and what followed it, was the transfer's: nothing
  // of it is drawn.
  RunDetectedStart(terminal_.emulator, found.start, transfers_, declined_, clock_);
}

void ReceivedPath::ShowHeldBack() {
  ShowConnectionBlock(detector_.TakeHeld());
}

void HandleReceivedBlock(Terminal& terminal, std::string_view bytes, ReceivedFrom from) {
  if (bytes.empty()) return;
  (void)from;  // every recording reaching here is plain board text
  Draw(terminal, bytes);
}

}  // namespace corvane
