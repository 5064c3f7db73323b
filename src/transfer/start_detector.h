#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Finds a ZMODEM start in what the board sends, one receive at a time. A
// start ("**", CAN, 'B', '0' and '0' for a sender, '1' for a receiver) may be
// cut anywhere by the receives; the bytes that may be the first part of one
// are held back until the next receive settles them. It only looks: the
// caller shows the text, runs the transfer or the prompt, and, when nothing
// more arrives for a while, shows what is held back (TakeHeld).
class StartDetector {
 public:
  enum class Start { kNone, kDownload, kUpload };

  struct Result {
    // The board's text, for the screen: everything before a start.
    std::string text;
    Start start = Start::kNone;
    // The start header and whatever followed it in the receive: the
    // transfer's, never drawn.
    std::string startBytes;
  };

  // Takes one receive. With dropCancelAnswer the cancel a declined
  // receiver answers with (CAN runs and backspaces) is taken out first.
  Result Take(std::string_view bytes, bool dropCancelAnswer = false);

  // What may still turn out to be the first part of a start.
  const std::string& Held() const { return held_; }
  // The held bytes as board text, when nothing more came to settle them.
  std::string TakeHeld();

 private:
  std::string held_;
};

// A receiver's answer to a cancel taken out of bytes: every run of two or
// more CANs and every backspace (a start header has a single CAN).
std::string WithoutCancelAnswer(std::string_view bytes);

}  // namespace corvane
