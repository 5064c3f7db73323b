// A transfer observer that stops on Esc from the installed keyboard, as
// the transfer window does, and reports nothing.
#pragma once

#include "screen/keyboard.h"
#include "transfer/transfer_observer.h"

namespace corvane {

class KeyObserver : public TransferObserver {
 public:
  bool StopRequested() override { return KeyAvailable() && ReadKey() == 27; }
};

}  // namespace corvane
