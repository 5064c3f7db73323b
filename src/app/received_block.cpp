#include "app/received_block.h"

#include "app/session_capture.h"
#include "net/connection.h"
#include "net/telnet.h"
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

bool Filtered(ReceivedFrom from) {
  switch (from) {
    case ReceivedFrom::kConnection:
      return ConnectionSpeaksTelnet();
    case ReceivedFrom::kTelnetRecording:
      return true;
    case ReceivedFrom::kPlainRecording:
      return false;
  }
  return false;
}

// A block from the connection as the board meant it.
void ShowConnectionBlock(Terminal& terminal, std::string_view block) {
  if (block.empty()) return;
  if (!ConnectionSpeaksTelnet()) {
    ShowBoardText(terminal, block);
    return;
  }
  // Held-back bytes in front can make a block longer than the filter takes.
  for (size_t at = 0; at < block.size(); at += ShortString::kMaxLength)
    ShowBoardText(terminal,
                  TelnetFilter(ShortString(block.substr(at, ShortString::kMaxLength))).view());
}

// Answers the telnet commands in bytes that are not for the screen.
void AnswerTelnetOnly(std::string_view bytes) {
  if (!ConnectionSpeaksTelnet()) return;
  for (size_t at = 0; at < bytes.size(); at += ShortString::kMaxLength)
    TelnetFilter(ShortString(bytes.substr(at, ShortString::kMaxLength)));
}

}  // namespace

void ShowBoardText(Terminal& terminal, std::string_view text) {
  // Every byte of board text that reaches the screen passes here, after the
  // telnet layer and outside any transfer: what a session capture records.
  CaptureReceived(terminal.statusBar, text);
  NoteBoardText(text);
  if (session.emulationOn) {
    terminal.emulator.Emulate(text);
  } else {
    WriteText(text);
  }
}

void HandleReceivedBlock(Terminal& terminal, std::string_view bytes, ReceivedFrom from) {
  if (bytes.empty()) return;
  if (from == ReceivedFrom::kConnection) {
    // A declined receiver answers the cancel with its own: that is not for
    // the screen, and a start behind it must still be seen.
    const StartDetector::Result found = startDetector.Take(bytes, DeclinedReceiverAnswering());
    ShowConnectionBlock(terminal, found.text);
    if (found.start == StartDetector::Start::kNone) return;
    // The start header, and what followed it, was the transfer's: its
    // telnet commands are still answered, but nothing of it is drawn.
    AnswerTelnetOnly(found.startBytes);
    RunDetectedStart(terminal.emulator, found.start);
    return;
  }
  if (Filtered(from)) {
    ShowBoardText(terminal, TelnetFilter(ShortString(bytes)).view());
  } else {
    ShowBoardText(terminal, bytes);
  }
}

bool ReceivedHeldBack() {
  return !startDetector.Held().empty();
}

void ShowHeldBack(Terminal& terminal) {
  ShowConnectionBlock(terminal, startDetector.TakeHeld());
}

}  // namespace corvane
