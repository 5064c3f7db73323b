#include "app/received_block.h"

#include "app/session_capture.h"
#include "net/connection.h"
#include "net/telnet.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "transfer/auto_download.h"
#include "util/session.h"
#include "util/short_string.h"

namespace corvane {

namespace {

constexpr char kCan = 24;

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
void ShowConnectionBlock(const ShortString& block) {
  if (block.empty()) return;
  if (!ConnectionSpeaksTelnet()) {
    ShowBoardText(block.view());
    return;
  }
  ShowBoardText(TelnetFilter(block).view());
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
  if (from == ReceivedFrom::kConnection && bytes.find(kCan) != std::string_view::npos) {
    ShortString block(bytes);
    // A detected start shows the board's text before it first; the start
    // header itself, left in the block, was the transfer's: its telnet
    // commands are still answered, but nothing of it is drawn.
    if (ZmodemDetect(block, ShowConnectionBlock)) {
      if (ConnectionSpeaksTelnet() && !block.empty()) TelnetFilter(block);
    } else {
      ShowConnectionBlock(block);
    }
    return;
  }
  if (Filtered(from)) {
    ShowBoardText(TelnetFilter(ShortString(bytes)).view());
  } else {
    ShowBoardText(bytes);
  }
}

}  // namespace corvane
