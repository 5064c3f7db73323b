// What a transfer shows while it runs: the file, its sizes, the bytes moved
// this run, the check in use, errors, and the latest thing it has to say
// (as a kind and its values: the observer chooses the words). The sender or
// receiver keeps it; the transfer window draws from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace corvane {

// What the status line says: progress, an error and its reason, the end.
enum class Say : uint8_t {
  kNothing,
  // How the transfer goes.
  kReceivingData,
  kSavingAs,  // text: the new name
  kSavedAs,   // text: the new name
  kWaitingForFile,
  kWaitingForNextFile,
  kSendingData,
  kResendingFrom,  // position
  kReceiverWantsResume,
  kSkippingFile,
  kFileComplete,
  kTransferComplete,
  // Damage and errors on the line.
  kTimeout,
  kTimeoutAt,  // position
  kBadCrcAt,   // position
  kBadHeader,
  kBadPacket,
  kLongPacket,
  kBadPosition,
  kReceivedJunk,
  kTooMuchGarbage,
  kTooManyErrors,
  kSenderStopped,
  kTransferFailed,
  kAbort,
  kRemoteCancelled,
  kCancelledFromKeyboard,
  kAbortedFromKeyboard,
  kAbortedByEsc,
  kLostCarrier,
  kCarrierLost,
  kDataOverrun,
  kNoConnection,
  // Files and the disk.
  kMoreDataThanAnnounced,
  kRefusedName,
  kCannotCreateFolder,  // text: the folder, detail: the system's reason
  kCannotCreateFile,    // text: the name, detail: the system's reason
  kNoFreeName,          // text: the name
  kErrorOpening,        // text: the name
  kErrorPositioning,
  kDiskError,  // text: the system's reason
  kFileSeekError,
  kFilePositioningError,
  kErrorReadingDisk,
  kNoFileToSend,
};

struct TransferNote {
  TransferNote() = default;
  // A kind alone is a note.
  TransferNote(Say kind, int64_t at = 0, std::string name = {},  // NOLINT: implicit on purpose
               std::string reason = {})
      : say(kind), position(at), text(std::move(name)), detail(std::move(reason)) {}

  Say say = Say::kNothing;
  int64_t position = 0;
  std::string text;
  std::string detail;
  bool operator==(const TransferNote&) const = default;
};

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
  TransferNote note;
  uint8_t fileMode = 0;  // 0 new, 1 resumed, 2 replaced, 3 saved under a new name, 4 skipped
  bool sending = false;

  // The start of a file's timing: its rate and efficiency count from here.
  void MarkStart();
};

}  // namespace corvane
