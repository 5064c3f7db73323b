// The byte path under a ZMODEM link: the open connection (with the telnet
// layer taken out of what it receives), or in tests a pipe in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvane {

class LinkPort {
 public:
  virtual ~LinkPort() = default;
  // One receive without waiting: the count, 0 once the far side has closed,
  // negative when nothing is there yet.
  virtual int Receive(uint8_t* buffer, int capacity) = 0;
  // Waits up to millis for something to receive; over as soon as it comes.
  virtual void WaitForInput(int millis) = 0;
  // Lets a stream that is arriving gather for a moment before the next
  // receive (a line with a cost per receive); no wait by default.
  virtual void AwaitMore() {}
  // Sends all of bytes, waiting for room; false when the connection failed.
  // A send waiting for room gives up when the stop check says so (and then
  // returns true: the link acts on the stop itself).
  virtual bool Send(const uint8_t* bytes, size_t count) = 0;
  // The break signal of the line, where it has one.
  virtual void SendBreak() {}
  virtual bool Connected() const = 0;

  void SetStopCheck(std::function<bool()> stopCheck) { stopCheck_ = std::move(stopCheck); }

 protected:
  bool StopChecked() const { return stopCheck_ && stopCheck_(); }

 private:
  std::function<bool()> stopCheck_;
};

}  // namespace corvane
