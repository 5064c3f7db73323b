// What one transfer did, kept while it runs: files done, skipped and
// failed, bytes, time, and a note for everything the user should know
// (a skip, a new name, a failure and its reason). After every transfer its
// one-line summary goes into the terminal area, where it can still be read
// once the transfer window is gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

class Emulator;

struct TransferSummary {
  bool sending = false;
  int32_t filesDone = 0;     // received or sent whole (new names included)
  int32_t filesSkipped = 0;  // already complete here
  int32_t filesFailed = 0;   // refused, not created, cut short
  int64_t bytes = 0;         // moved over the line
  uint64_t startMillis = 0;
  uint64_t endMillis = 0;
  // The transfer ended as it should and nothing needs saying.
  bool clean = true;
  std::vector<std::string> notes;  // "skipped: already complete", "disk full", ...

  // Starts anew for a transfer in the given direction.
  void Start(bool sendingNow);
  // A note that makes the transfer worth reporting; repeated notes are kept
  // once.
  void AddNote(const std::string& note);
  // A note for the line that leaves the transfer clean ("resumed name").
  void AddInformation(const std::string& note);
  void Finish();
};

// "Download: 2 received, 1 failed, 3.1 MB in 2.0 s, 1.6 MB/s (saved as
// list.1.txt; disk full)": the bytes only when some moved.
std::string SummaryLine(const TransferSummary& summary);

// Writes the summary line of a transfer into the terminal area, as the
// session's own notices are written.
void ReportTransfer(Emulator& emulator, const TransferSummary& summary);

// Keeps the transfer window up after a transfer that did not end cleanly,
// until a key (which is taken) or three seconds.
void HoldWindowAfterUncleanTransfer(const TransferSummary& summary);

}  // namespace corvane
