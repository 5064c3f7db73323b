// The transfer status window on screen rows 8 to 18: file, sizes, rate,
// times, check, efficiency, a progress bar and a status line, all filled
// from TransferStatus.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "transfer/transfer_status.h"
#include "util/screen_types.h"
#include "util/short_string.h"

namespace corvane {

constexpr int kWindowTopRow = 8;
constexpr int kWindowRows = 11;
using TransferWindowImage = std::array<ScreenCell, kScreenColumns * kWindowRows>;

// The words the status line shows for what a transfer says.
std::string StatusWords(const TransferNote& note);

// The stored picture of the empty window.
const TransferWindowImage& TransferWindowPicture();

// What the window shows, measured from the bytes actually moved since the
// file's start; -1 where nothing is measured yet.
struct TransferFigures {
  int32_t elapsedSeconds = 0;
  int64_t bytesPerSecond = -1;
  int64_t lineSpeed = -1;   // bits a second a serial line would have needed
  int64_t efficiency = -1;  // per cent of the link's bytes that were file data
  int32_t remainingSeconds = -1;
  int32_t estimatedSeconds = -1;
};

// The window of one transfer. It draws from its own copy of the running
// transfer's status, taken each time it draws; whether it shows an upload
// is its own.
class TransferWindow {
 public:
  explicit TransferWindow(bool sending) : sending_(sending) {}

  void DrawFrame();
  // The whole window for status (a new file).
  void Draw(const TransferStatus& status);
  // The figures, at most every so often while nothing new is said; none
  // before the first file is shown (only the status line speaks then).
  void Update(const TransferStatus& status);
  // Draws the figures once more whatever the time since the last drawing,
  // so the window's last picture is the transfer's final state.
  void ShowFinalState(const TransferStatus& status);
  TransferFigures Measure(uint32_t nowTick) const;

 private:
  int64_t Done() const;
  void ShowMessage();
  bool NewNote(const TransferStatus& status) const;
  void TakeStatus(const TransferStatus& status);
  void DrawFigures();
  void DrawBar();

  bool sending_;
  TransferStatus status_;
  // What the status line says now: something new always shows at once.
  TransferNote shownNote_;
  // Whether the window shows a file: until the first one the sender has not
  // started, nothing is timed, and the figures' fields stay blank.
  bool fileShown_ = false;
  uint64_t lastDrawn_ = 0;
};

ShortString ZeroPadded(int width, int32_t n);

// 999999 and below as digits, above in millions ("18.9M", "189M").
ShortString CompactCount(int64_t n);
// mm:ss below an hour, h:mm:ss from there; "--:--" for a negative time.
ShortString DurationText(int32_t seconds);

}  // namespace corvane
