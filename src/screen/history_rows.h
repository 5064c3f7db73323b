// Everything the backscroll viewer can show, as one run of rows: the kept
// history, oldest first, then the terminal area as it stood when the viewer
// opened. Search and export read the rows through here, so the screen's
// last page is never left out of either.
#pragma once

#include "util/screen_types.h"

namespace corvane {

// Copies the terminal area (screen.TerminalTop to row 25) as it is now.
void SnapshotScreenRows();

// History rows plus the snapshot's rows.
int HistoryRowTotal();

// Row number 1 to HistoryRowTotal() as 80 cells; nullptr outside.
const ScreenCell* HistoryRowAt(int number);

}  // namespace corvane
