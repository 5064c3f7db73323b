// The transfer status window on screen rows 8 to 18: file, sizes, rate,
// times, check, efficiency, a progress bar and a status line, all filled
// from TransferStatus.
#pragma once

#include <array>
#include <cstdint>

#include "transfer/transfer_status.h"
#include "util/screen_types.h"
#include "util/short_string.h"

namespace corvane {

constexpr int kWindowTopRow = 8;
constexpr int kWindowRows = 11;
using TransferWindowImage = std::array<ScreenCell, kScreenColumns * kWindowRows>;

// What the window shows: its copy of the running transfer's status, taken
// each time it draws. Whether it shows an upload is the window's own.
extern TransferStatus transferStatus;

// The stored picture of the empty window.
const TransferWindowImage& TransferWindowPicture();

void DrawWindowFrame();
// The whole window for status (a new file).
void DrawTransferWindow(const TransferStatus& status);
// The figures, at most every so often while nothing new is said; none
// before the first file is shown (only the status line speaks then).
void UpdateTransferWindow(const TransferStatus& status);
// Draws the figures once more whatever the time since the last drawing, so
// the window's last picture is the transfer's final state.
void ShowFinalTransferState(const TransferStatus& status);
ShortString ZeroPadded(int width, int32_t n);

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
TransferFigures MeasureTransfer(uint32_t nowTick);
// 999999 and below as digits, above in millions ("18.9M", "189M").
ShortString CompactCount(int64_t n);
// mm:ss below an hour, h:mm:ss from there; "--:--" for a negative time.
ShortString DurationText(int32_t seconds);

}  // namespace corvane
