/*
 * Keeps the counts and notes of one transfer in a TransferSummary and turns them into a single
 * line of text for the terminal. Start resets everything and stamps the start time, and Finish
 * stamps the end. SummaryLine reads both stamps for the time and the rate, so Finish must come
 * before the line is made. ReportTransfer draws the line through the emulator and puts the board's
 * colours back, and HoldWindowAfterUncleanTransfer waits for a key only when a note has marked the
 * transfer unclean.
 */
#include "transfer/transfer_summary.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "screen/emulator.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "util/cp437.h"

namespace corvane {

namespace {

constexpr uint64_t kHoldMillis = 3000;

std::string Count(int32_t n, const char* what) {
  return std::to_string(n) + " " + what;
}

// "812 bytes", "45.3 KB", "104.9 MB": decimal units, as the window's.
std::string Amount(double bytes) {
  // Below 10000 the count is shown exactly: 9999 gives "9999 bytes" and 45300 gives "45.3 KB".
  char text[32];
  if (bytes < 10000)
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  else if (bytes < 1e6)
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

// "0.4 s", "12.0 s", "2:05", "1:02:03".
std::string Duration(uint64_t millis) {
  char text[32];
  uint64_t seconds = millis / 1000;
  if (seconds < 60)
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(millis) / 1000);
  else if (seconds < 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  return text;
}

}  // namespace

void TransferSummary::Start(bool sendingNow) {
  *this = TransferSummary{};
  sending = sendingNow;
  startMillis = CurrentClock().MonotonicMillis();
}

void TransferSummary::AddInformation(const std::string& note) {
  // Equal text is stored once; AddInformation leaves clean as it is.
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

void TransferSummary::AddNote(const std::string& note) {
  clean = false;
  AddInformation(note);
}

void TransferSummary::Finish() {
  endMillis = CurrentClock().MonotonicMillis();
}

std::string SummaryLine(const TransferSummary& summary) {
  std::string line = summary.sending ? "Upload: " : "Download: ";
  line += Count(summary.filesDone, summary.sending ? "sent" : "received");
  if (summary.filesSkipped > 0) line += ", " + Count(summary.filesSkipped, "skipped");
  if (summary.filesFailed > 0) line += ", " + Count(summary.filesFailed, "failed");
  if (summary.bytes > 0) {
    uint64_t millis = summary.endMillis - summary.startMillis;
    line += ", " + Amount(static_cast<double>(summary.bytes)) + " in " + Duration(millis);
    // A zero duration gets no rate rather than a division by zero; 4000000 bytes in 2000 ms give
    // "2.0 MB/s".
    if (millis > 0) line += ", " + Amount(summary.bytes * 1000.0 / millis) + "/s";
  }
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

void ReportTransfer(Emulator& emulator, const TransferSummary& summary) {
  // The board's colours come back afterwards: the line is ours, the rest of
  // the screen is still the board's.
  EmulatorState& state = emulator.State();
  const EmulatorState saved = state;
  // The screen's current attribute is saved apart and put back as well.
  uint8_t attr = screen.CurrentAttr;
  // Names in the notes are as they are on disk, in UTF-8.
  emulator.Emulate("\x1b[0m\r\n" + Utf8ToCp437(SummaryLine(summary)) + "\r\n");
  state.Bold = saved.Bold;
  state.Fg = saved.Fg;
  state.Bg = saved.Bg;
  state.Blink = saved.Blink;
  screen.CurrentAttr = attr;
}

void HoldWindowAfterUncleanTransfer(const TransferSummary& summary) {
  if (summary.clean) return;
  uint64_t start = CurrentClock().MonotonicMillis();
  // Polls for a key with short waits until kHoldMillis, three seconds, have passed.
  while (CurrentClock().MonotonicMillis() - start < kHoldMillis) {
    if (KeyAvailable()) {
      // The whole key: a scan code left behind would reach the board as
      // the letter with its code.
      ReadWholeKey();
      return;
    }
    WaitForKeyOrSocket(0, 50);
  }
}

}  // namespace corvane
