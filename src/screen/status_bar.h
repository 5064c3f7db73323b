// The status bar on screen row 1 and its clock.
#pragma once

namespace corvane {

void UpdateClock();
void ShowStatusBar(bool shown);

}  // namespace corvane
