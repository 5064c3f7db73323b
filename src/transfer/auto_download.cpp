#include "transfer/auto_download.h"

#include <string_view>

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

}  // namespace

void RunDetectedStart(Emulator& emulator, StartDetector::Start start, TransferRunner& transfers,
                      DeclinedReceiver& declined, Clock& clock) {
  if (start == StartDetector::Start::kDownload) {
    SaveScreen(1);
    SetWindow(1, screen.TerminalTop, 80, 25);
    TransferSummary summary;
    if (transfers.Enabled())
      summary = transfers.RunDownload(transfers.TransferConnection(), kNominalLineSpeed,
                                      settings.downloadPath.str());
    SetWindow(1, screen.TerminalTop, 80, 25);
    RestoreScreen(1);
    if (transfers.Enabled()) {
      ReportTransfer(emulator, summary);
      transfers.SettleAfterTransfer();
    }
    return;
  }
  if (start != StartDetector::Start::kUpload) return;
  const int32_t connection = transfers.TransferConnection();
  switch (declined.Classify(connection, clock.MonotonicMillis())) {
    case DeclinedReceiver::Start::kNew:
      if (UploadPrompt(emulator, transfers, true) == UploadAnswer::kDeclined) {
        transfers.CancelBoardReceiver();
        declined.Declined(connection, clock.MonotonicMillis());
      }
      break;
    case DeclinedReceiver::Start::kInFlight:
      break;
    case DeclinedReceiver::Start::kRepeated:
      transfers.CancelBoardReceiver();
      declined.Declined(connection, clock.MonotonicMillis());
      break;
  }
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

}  // namespace corvane
