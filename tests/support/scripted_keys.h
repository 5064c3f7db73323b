// A key source for tests: plays back a script of key bytes in the PC key
// protocol. Keys can be held back until the installed clock reaches a given
// monotonic time, to test waits. Installed for the life of the object.
//
//   ScriptedKeys keys;
//   keys.Type("host\r");
//   keys.Extended(72);              // Up: 0 then 72
//   keys.ReplyWhenEmpty(27);        // a key loop that reads past the script gets Esc
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/key_source.h"

namespace corvane {

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(bool install = true) : installed_(install) {
    if (install) InstallKeySource(this);
  }
  ~ScriptedKeys() override {
    if (installed_) InstallKeySource(nullptr);
  }
  ScriptedKeys(const ScriptedKeys&) = delete;
  ScriptedKeys& operator=(const ScriptedKeys&) = delete;

  // One key byte, available once the clock reads atMillis (0: at once).
  void Push(uint8_t byte, bool shift = false, uint64_t atMillis = 0) {
    script_.push_back({byte, shift, atMillis});
  }
  // Every byte of text as a key.
  void Type(std::string_view text, uint64_t atMillis = 0) {
    for (char c : text) Push(static_cast<uint8_t>(c), false, atMillis);
  }
  // A key without a character: 0, then its scan code.
  void Extended(uint8_t scanCode, bool shift = false, uint64_t atMillis = 0) {
    Push(0, shift, atMillis);
    Push(scanCode, shift, atMillis);
  }
  // What a read past the end of the script gets, so a faulty key loop ends
  // instead of waiting for ever; counted in readsPastEnd.
  void ReplyWhenEmpty(std::optional<uint8_t> byte) { whenEmpty_ = byte; }

  bool KeyWaiting() override {
    if (script_.empty()) return whenEmpty_.has_value();
    return script_.front().atMillis <= CurrentClock().MonotonicMillis();
  }
  uint8_t NextKeyByte() override {
    if (script_.empty()) {
      ++readsPastEnd;
      shift_ = false;
      return whenEmpty_.value_or(0);
    }
    Key key = script_.front();
    script_.pop_front();
    shift_ = key.shift;
    ++reads;
    return key.byte;
  }
  bool ShiftHeld() override { return shift_; }

  size_t Remaining() const { return script_.size(); }

  int reads = 0;         // bytes taken from the script
  int readsPastEnd = 0;  // reads answered by ReplyWhenEmpty

 private:
  struct Key {
    uint8_t byte;
    bool shift;
    uint64_t atMillis;
  };
  bool installed_;
  std::deque<Key> script_;
  std::optional<uint8_t> whenEmpty_;
  bool shift_ = false;
};

}  // namespace corvane
