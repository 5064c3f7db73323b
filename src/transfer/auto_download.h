#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace corvane {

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

// Draws received text that belongs to the board.
using BoardTextProc = void (*)(const ShortString& block);

// Offered every received block that holds a CAN (24); may run a whole
// transfer and append bytes it read to the block. True when a transfer ran:
// the text before the start went to showBefore (when given) before the
// transfer, and the block holds only the start header and what followed it.
bool ZmodemDetect(ShortString& block, BoardTextProc showBefore = nullptr);

// Where a ZMODEM start in block begins: its first CAN, with the pad
// characters ("**") before it. Everything from there on belongs to the
// transfer, not to the screen. The block's size when it holds no CAN.
int ZmodemStartOffset(const ShortString& block);

// A receiver's answer to a cancel taken out of block: every run of two or
// more CANs and every backspace (a start header has a single CAN).
void DropCancelAnswer(ShortString& block);

// Board text on its way to the screen, for the declined receiver.
void NoteBoardText(std::string_view text);

}  // namespace corvane
