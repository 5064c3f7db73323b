// How a transfer reports while it runs, so that the protocol code touches
// neither the keyboard nor the screen: the transfer window is one observer,
// a test another.
#pragma once

#include "transfer/transfer_status.h"

namespace corvane {

// What happened, with the transfer's figures and what it has to say.
struct TransferEvent {
  enum class Kind : uint8_t {
    // A new file (or a new name or mode for it): everything shown again.
    kFileStarted,
    // The figures moved on, or there is something new to say; sent after
    // every subpacket, so an observer that draws keeps its own pace.
    kProgress,
    // The link is waiting for the far side; clocks shown go on.
    kWaiting,
  };
  Kind kind;
  const TransferStatus& status;
};

class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  virtual void Notify(const TransferEvent& event) { (void)event; }
  void FileStarted(const TransferStatus& status) {
    Notify({TransferEvent::Kind::kFileStarted, status});
  }
  void Progress(const TransferStatus& status) { Notify({TransferEvent::Kind::kProgress, status}); }
  void Waiting(const TransferStatus& status) { Notify({TransferEvent::Kind::kWaiting, status}); }
  // Asked now and then: whether the user wants the transfer stopped (Esc).
  virtual bool StopRequested() { return false; }
};

}  // namespace corvane
