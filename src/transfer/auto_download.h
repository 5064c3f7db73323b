#pragma once

#include <cstdint>
#include <string_view>

#include "transfer/start_detector.h"

namespace corvane {

class Emulator;

// A board's receiver that the user declined (Esc on the file prompt its
// start opened) is cancelled, and the starts it still sends must not open
// the prompt again: those already on their way, and those of a receiver
// that did not take the cancel, which are answered with the cancel once
// more. It is the same receiver until the board sends text of its own
// (anything that cannot be part of a receiver's start header), as a new
// receiver run is announced by its command's echo or its "waiting" line,
// or until a minute has passed without one of its starts.
class DeclinedReceiver {
 public:
  void Declined(int32_t connection, uint64_t nowMillis);
  // Board text on its way to the screen.
  void BoardText(std::string_view text);
  enum class Start { kNew, kInFlight, kRepeated };
  // What a receiver's start now is: a new receiver's, one of the declined
  // receiver's already on its way when it was cancelled, or one it repeated
  // since (cancel again). A repeated start keeps the refusal going.
  Start Classify(int32_t connection, uint64_t nowMillis);
  // Whether the declined receiver's answer to the cancel (its own cancel
  // sequence) may still be arriving.
  bool Answering(uint64_t nowMillis) const;

 private:
  bool active_ = false;
  int32_t connection_ = 0;
  uint64_t cancelledAt_ = 0;
};

class Clock;
class TransferRunner;

// Runs what a start the detector found asks for: a download for a sender's
// start, the upload prompt for a receiver's (unless the receiver is one the
// user declined, which declined keeps). The start's bytes have been taken
// from the line already.
void RunDetectedStart(Emulator& emulator, StartDetector::Start start, TransferRunner& transfers,
                      DeclinedReceiver& declined, Clock& clock);

}  // namespace corvane
