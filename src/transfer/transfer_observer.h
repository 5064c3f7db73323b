// How a transfer reports while it runs, so that the protocol code touches
// neither the keyboard nor the screen: the transfer window is one observer,
// a test another.
#pragma once

#include "transfer/transfer_status.h"

namespace corvane {

class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // The figures moved on; called after every subpacket, so an observer that
  // draws keeps its own pace.
  virtual void Progress(const TransferStatus& status) { (void)status; }
  // A new file (or a new name or mode for it): everything shown again.
  virtual void FileShown(const TransferStatus& status) { (void)status; }
  // The link is waiting for the far side; clocks shown go on.
  virtual void Waiting(const TransferStatus& status) { (void)status; }
  // Asked now and then: whether the user wants the transfer stopped (Esc).
  virtual bool StopRequested() { return false; }
};

}  // namespace corvane
