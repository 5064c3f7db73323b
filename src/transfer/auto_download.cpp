#include "transfer/auto_download.h"

#include <string_view>

#include "net/byte_channel.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "transfer/run_transfer.h"
#include "transfer/transfer_summary.h"
#include "transfer/upload_prompt.h"
#include "transfer/zmodem_link.h"
#include "util/settings.h"

namespace corvane {

namespace {

// A start that comes this long after the cancel was sent by a receiver that
// still waits; what came sooner was on its way already.
constexpr uint64_t kInFlightMillis = 2000;
// How long a refusal lasts without any start from the declined receiver.
constexpr uint64_t kRefusalMillis = 60000;

DeclinedReceiver declinedReceiver;

// Hands the text before the start to showBefore and keeps the rest.
void SplitAtStart(ShortString& block, BoardTextProc showBefore) {
  const int start = ZmodemStartOffset(block);
  if (showBefore != nullptr) showBefore(ShortString(block.view().substr(0, start)));
  block = ShortString(block.view().substr(static_cast<size_t>(start)));
}

}  // namespace

bool ZmodemDetect(ShortString& block, BoardTextProc showBefore) {
  // A receiver the user declined answers the cancel with its own: that is
  // not for the screen, and a start behind it in the block must be seen.
  if (declinedReceiver.Answering(CurrentClock().MonotonicMillis())) DropCancelAnswer(block);
  std::string_view bytes = block.view();
  size_t start = bytes.find(static_cast<char>(CAN));
  if (start == std::string_view::npos) return false;
  ShortString s(bytes.substr(start, 4));
  // The rest of a start split across receives: at most nine empty polls.
  for (int idle = 1; s.size() < 4 && idle < 10;) {
    if (ChannelCharReady()) {
      uint8_t byte = 0;
      if (ChannelReadByte(byte) == 1) {
        s.push_back(byte);
        block.push_back(byte);
      } else {
        // A close or an error: nothing more will come.
        break;
      }
    } else {
      CurrentClock().SleepMillis(10);
      ++idle;
    }
  }
  if (s == std::string_view("\x18"
                            "B00",
                            4)) {
    SplitAtStart(block, showBefore);
    SaveScreen(1);
    SetWindow(1, screen.TerminalTop, 80, 25);
    if (transfersEnabled)
      RunDownload(TransferConnection(), nominalLineSpeed, settings.downloadPath.str());
    SetWindow(1, screen.TerminalTop, 80, 25);
    RestoreScreen(1);
    if (transfersEnabled) {
      ReportTransfer();
      SettleAfterTransfer();
    }
    return true;
  }
  if (s == std::string_view("\x18"
                            "B01",
                            4)) {
    SplitAtStart(block, showBefore);
    const int32_t connection = TransferConnection();
    switch (declinedReceiver.Classify(connection, CurrentClock().MonotonicMillis())) {
      case DeclinedReceiver::Start::kNew:
        if (UploadPrompt(true) == UploadAnswer::kDeclined) {
          CancelBoardReceiver();
          declinedReceiver.Declined(connection, CurrentClock().MonotonicMillis());
        }
        break;
      case DeclinedReceiver::Start::kInFlight:
        break;
      case DeclinedReceiver::Start::kRepeated:
        CancelBoardReceiver();
        declinedReceiver.Declined(connection, CurrentClock().MonotonicMillis());
        break;
    }
    return true;
  }
  return false;
}

void DeclinedReceiver::Declined(int32_t connection, uint64_t nowMillis) {
  active_ = true;
  connection_ = connection;
  cancelledAt_ = nowMillis;
}

void DeclinedReceiver::BoardText(std::string_view text) {
  if (!active_) return;
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // What a receiver's hex start header is made of: pads, ZDLE, the form
    // letter, lower-case hex digits, its line end (the LF may carry the
    // high bit), XON, and the NUL a telnet server puts after a bare CR.
    const bool header = byte == '*' || byte == CAN || byte == 'B' || (byte >= '0' && byte <= '9') ||
                        (byte >= 'a' && byte <= 'f') || byte == CR || byte == LF ||
                        byte == (LF | 0x80) || byte == XON || byte == 0;
    if (!header) {
      active_ = false;
      return;
    }
  }
}

DeclinedReceiver::Start DeclinedReceiver::Classify(int32_t connection, uint64_t nowMillis) {
  if (active_ && (connection != connection_ || nowMillis - cancelledAt_ >= kRefusalMillis))
    active_ = false;
  if (!active_) return Start::kNew;
  return nowMillis - cancelledAt_ < kInFlightMillis ? Start::kInFlight : Start::kRepeated;
}

bool DeclinedReceiver::Answering(uint64_t nowMillis) const {
  return active_ && nowMillis - cancelledAt_ < kInFlightMillis;
}

void DropCancelAnswer(ShortString& block) {
  const std::string_view bytes = block.view();
  ShortString kept;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == BS) continue;
    if (bytes[i] == CAN) {
      size_t run = i;
      while (run < bytes.size() && bytes[run] == CAN) ++run;
      if (run - i >= 2) {
        i = run - 1;
        continue;
      }
    }
    kept.push_back(static_cast<uint8_t>(bytes[i]));
  }
  block = kept;
}

void NoteBoardText(std::string_view text) {
  declinedReceiver.BoardText(text);
}

int ZmodemStartOffset(const ShortString& block) {
  std::string_view bytes = block.view();
  size_t start = bytes.find(static_cast<char>(CAN));
  if (start == std::string_view::npos) return block.size();
  while (start > 0 && bytes[start - 1] == ZPAD) --start;
  return static_cast<int>(start);
}

}  // namespace corvane
