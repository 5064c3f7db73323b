// What a transfer shows while it runs: the file, its sizes, the bytes moved
// this run, the check in use, errors, and the latest status message. The
// sender or receiver keeps it; the transfer window draws from it.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct TransferStatus {
  std::string fileName;
  int64_t fileSize = 0;
  int64_t startOffset = 0;
  int64_t bytesThisRun = 0;
  uint32_t startTick = 0;
  // Bytes the link has received and sent on the connection, as they went
  // over it (what the line speed and efficiency measure), and their count
  // when the file's timing started.
  int64_t linkBytes = 0;
  int64_t linkBytesAtStart = 0;
  int32_t estimatedSeconds = 0;
  int32_t blockSize = 0;
  int32_t errorCount = 0;
  std::string checkLabel;
  std::string statusMessage;
  uint8_t fileMode = 0;  // 0 new, 1 resumed, 2 replaced, 3 saved under a new name, 4 skipped
  bool sending = false;

  // The start of a file's timing: its rate and efficiency count from here.
  void MarkStart();
};

}  // namespace corvane
