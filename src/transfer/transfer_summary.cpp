#include "transfer/transfer_summary.h"

#include <algorithm>

#include "platform/clock.h"
#include "screen/emulator.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace corvane {

TransferSummary transferSummary;

namespace {

constexpr uint64_t kHoldMillis = 3000;

std::string Count(int32_t n, const char* what) {
  return std::to_string(n) + " " + what;
}

}  // namespace

void StartSummary(bool sending) {
  transferSummary = TransferSummary{};
  transferSummary.sending = sending;
  transferSummary.startMillis = CurrentClock().MonotonicMillis();
}

void AddSummaryNote(const std::string& note) {
  transferSummary.clean = false;
  auto& notes = transferSummary.notes;
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

void FinishSummary() {
  transferSummary.endMillis = CurrentClock().MonotonicMillis();
}

std::string SummaryLine(const TransferSummary& summary) {
  std::string line = summary.sending ? "Upload: " : "Download: ";
  line += Count(summary.filesDone, summary.sending ? "sent" : "received");
  if (summary.filesSkipped > 0) line += ", " + Count(summary.filesSkipped, "skipped");
  if (summary.filesFailed > 0) line += ", " + Count(summary.filesFailed, "failed");
  if (!summary.notes.empty()) {
    line += " (";
    for (size_t i = 0; i < summary.notes.size(); ++i) {
      if (i > 0) line += "; ";
      line += summary.notes[i];
    }
    line += ")";
  }
  return line;
}

void ReportUncleanTransfer() {
  if (transferSummary.clean) return;
  // The board's colours come back afterwards: the line is ours, the rest of
  // the screen is still the board's.
  EmulatorState saved = emulator;
  uint8_t attr = screen.CurrentAttr;
  Emulate("\x1b[0m\r\n" + SummaryLine(transferSummary) + "\r\n");
  emulator.Bold = saved.Bold;
  emulator.Fg = saved.Fg;
  emulator.Bg = saved.Bg;
  screen.CurrentAttr = attr;
}

void HoldWindowAfterUncleanTransfer() {
  if (transferSummary.clean) return;
  uint64_t start = CurrentClock().MonotonicMillis();
  while (CurrentClock().MonotonicMillis() - start < kHoldMillis) {
    if (KeyAvailable()) {
      ReadKey();
      return;
    }
    WaitForKeyOrSocket(0, 50);
  }
}

}  // namespace corvane
