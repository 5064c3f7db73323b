// The seam for keyboard input in the PC key protocol: one byte per read, a key
// without a character arrives as 0 followed by its scan code.
#pragma once

#include <cstdint>

namespace corvane {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // True when a key byte is waiting; never blocks.
  virtual bool KeyWaiting() = 0;
  // The next key byte; only called when KeyWaiting() is true.
  virtual uint8_t NextKeyByte() = 0;
  // True when the key just decoded carried the Shift modifier.
  virtual bool ShiftHeld() = 0;
  // File descriptor that becomes readable when input arrives, for poll();
  // -1 when there is none (scripted sources, which are asked every time).
  virtual int PollDescriptor() const { return -1; }
  // True when KeyWaiting() may be true although PollDescriptor() shows no
  // new input (keys decoded and queued, an escape waiting for its time-out,
  // a resize to report). Asked without any system call.
  virtual bool KeysPending() const { return false; }
};

void InstallKeySource(KeySource* source);
KeySource* InstalledKeySource();

}  // namespace corvane
