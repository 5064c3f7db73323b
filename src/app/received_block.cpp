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

// What the connection's receives may still hold of a ZMODEM start.
StartDetector startDetector;

// A block from the connection as the board meant it: the transport has
// taken out and answered its telnet commands already.
void ShowConnectionBlock(std::string_view block) {
  if (!block.empty()) ShowBoardText(block);
}

}  // namespace

void ShowBoardText(std::string_view text) {
  // Every byte of board text that reaches the screen passes here, after the
  // telnet layer and outside any transfer: what a session capture records.
  CaptureReceived(text);
  NoteBoardText(text);
  if (session.emulationOn) {
    Emulate(text);
  } else {
    WriteText(text);
  }
}

void HandleReceivedBlock(std::string_view bytes, ReceivedFrom from) {
  if (bytes.empty()) return;
  if (from == ReceivedFrom::kConnection) {
    // A declined receiver answers the cancel with its own: that is not for
    // the screen, and a start behind it must still be seen.
    const StartDetector::Result found = startDetector.Take(bytes, DeclinedReceiverAnswering());
    ShowConnectionBlock(found.text);
    if (found.start == StartDetector::Start::kNone) return;
    // The start header, and what followed it, was the transfer's: nothing
    // of it is drawn.
    RunDetectedStart(found.start);
    return;
  }
  ShowBoardText(bytes);
}

bool ReceivedHeldBack() {
  return !startDetector.Held().empty();
}

void ShowHeldBack() {
  ShowConnectionBlock(startDetector.TakeHeld());
}

}  // namespace corvane
