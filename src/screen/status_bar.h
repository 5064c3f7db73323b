// The status bar on screen row 1 (help hint, emulation, "Connected", clock)
// and the console window title.
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

// The bar's own state: when the clock was drawn and whether the capture
// marker is up, so that showing the bar again draws it as it stood.
class StatusBar {
 public:
  // Shows or hides the bar and moves the terminal window to rows 2-25 or
  // 1-25, keeping the cursor on the same screen row where it can.
  void ShowStatusBar(bool shown);

  // Called on every pass of the main loop: redraws the clock at most every
  // 4 seconds while the bar is shown.
  void UpdateClock();

  // Counts the clock as drawn one second ago, as start-up leaves it.
  void StartClock();

  // The "Capture" marker at column 60 while a session capture runs; kept
  // across hiding and showing the bar.
  void ShowCaptureMarker(bool capturing);

 private:
  uint32_t lastClockSecond_ = 0;  // SecondCount() at the last clock redraw
  bool captureMarked_ = false;
};

// The local time as exactly 10 characters: "[12:05 Am]" or " [9:30 Pm]".
ShortString ClockText();

// "Corvane!" offline, "Cv[" host "]" while connected (session.connectedHost).
void SetWindowTitle();

// The "Connected" marker at column 50 of the bar (or its blanks), drawn only
// while the bar is shown.
void ShowConnectedMarker(bool connected);

}  // namespace corvane
