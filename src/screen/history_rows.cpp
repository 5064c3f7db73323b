/*
 * Numbers the kept backscroll rows, then a copy of the terminal area, as one run; the copy's rows
 * count only after SnapshotScreenRows has run.
 */
#include "screen/history_rows.h"

#include "screen/backscroll.h"
#include "screen/screen.h"

namespace corvane {

namespace {

ScreenCell snapshot[kScreenRows][kScreenColumns];
int snapshotRows = 0;

}  // namespace

void SnapshotScreenRows() {
  snapshotRows = kScreenRows - screen.TerminalTop + 1;
  for (int i = 0; i < snapshotRows; ++i)
    GetCells(screen.TerminalTop + i, 1, static_cast<int>(sizeof snapshot[i]), snapshot[i]);
}

int HistoryRowTotal() {
  return BackscrollCount() + snapshotRows;
}

const ScreenCell* HistoryRowAt(int number) {
  const int kept = BackscrollCount();
  if (number >= 1 && number <= kept) return BackscrollRow(number);
  // Example: with 100 kept rows, number 101 is the snapshot's first row.
  if (number > kept && number <= kept + snapshotRows) return snapshot[number - kept - 1];
  return nullptr;
}

}  // namespace corvane
