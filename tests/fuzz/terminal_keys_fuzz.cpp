// What a terminal sends, through the key decoder: characters (ASCII, ESC,
// any code point), keys curses decoded (known names and made-up ones),
// escape time-outs and resets, in the order the input chooses. The same
// events go to two decoders, one emptied after every event and one only at
// the end: when the bytes are read must not change which bytes come out.
// Every key comes out whole in the PC protocol (a 0 is always followed by a
// scan code, and both bytes carry the same shift), a time-out leaves nothing
// waiting, and pasted text never turns into an extended key, so a paste
// cannot smuggle in a key command. The Map* functions get the raw input too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/terminal_keys.h"

namespace {

using corvane::KeyDecoder;
using corvane::PcKey;
using corvane::fuzz::Check;

// Event codes at the top of the byte range; every other byte is a character.
constexpr uint8_t kTimeout = 0xF0;
constexpr uint8_t kKnownKey = 0xF1;   // then an index into kKeyNames
constexpr uint8_t kWideChar = 0xF2;   // then two bytes of a code point
constexpr uint8_t kHugeChar = 0xF3;   // then three bytes, beyond Unicode too
constexpr uint8_t kMadeUpKey = 0xF4;  // then a length byte and the name
constexpr uint8_t kReset = 0xF5;

constexpr std::string_view kKeyNames[] = {
    "KEY_UP",    "KEY_DOWN",  "KEY_LEFT",  "KEY_RIGHT",     "KEY_HOME", "KEY_END",
    "KEY_PPAGE", "KEY_NPAGE", "KEY_IC",    "KEY_DC",        "KEY_B2",   "KEY_SR",
    "KEY_SF",    "KEY_BTAB",  "KEY_ENTER", "KEY_BACKSPACE", "KEY_F(1)", "KEY_F(12)",
    "KEY_F(13)", "KEY_F(48)", "KEY_F(63)", "KEY_F(64)",     "KEY_F(0)", "kUP5",
    "kEND3",     "kDC",       "kBEG7",     "kNXT16",        "kHOM17",   "KEY_RESIZE",
};

struct Output {
  std::vector<uint8_t> bytes;
  std::vector<bool> shifts;
};

void Drain(KeyDecoder& decoder, Output& out) {
  while (decoder.HasByte()) {
    out.bytes.push_back(decoder.PopByte());
    out.shifts.push_back(decoder.ShiftHeld());
  }
}

// A stream of PC key bytes: a 0 always has its scan code after it, with the
// same shift.
void CheckWellFormed(const Output& out) {
  for (size_t i = 0; i < out.bytes.size(); ++i) {
    if (out.bytes[i] != 0) continue;
    Check(i + 1 < out.bytes.size());
    Check(out.bytes[i + 1] != 0);
    Check(out.shifts[i + 1] == out.shifts[i]);
    ++i;
  }
}

void CheckKey(const PcKey& key) {
  Check(key.count <= 2);
  if (key.count == 1) Check(key.bytes[0] != 0);
  if (key.count == 2) Check(key.bytes[0] == 0 && key.bytes[1] != 0);
}

class Events {
 public:
  Events(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string_view Text(size_t length) {
    if (length > size_ - pos_) length = size_ - pos_;
    std::string_view text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  CheckKey(corvane::MapEscapeSequence(raw));
  CheckKey(corvane::MapCursesKey(raw, false));
  CheckKey(corvane::MapCursesKey(raw, true));

  KeyDecoder eager, lazy;  // emptied after every event, and only at the end
  Output eagerOut, lazyOut;
  Events events(data, size);
  while (!events.Done()) {
    const bool pastingBefore = eager.InPaste();
    const size_t before = eagerOut.bytes.size();
    const uint8_t code = events.Byte();
    bool reset = false;
    if (code == kTimeout) {
      eager.Timeout();
      lazy.Timeout();
      Check(!eager.Waiting());
    } else if (code == kKnownKey) {
      const std::string_view name = kKeyNames[events.Byte() % std::size(kKeyNames)];
      eager.CursesKey(name);
      lazy.CursesKey(name);
    } else if (code == kMadeUpKey) {
      const std::string_view name = events.Text(events.Byte() % 24);
      eager.CursesKey(name);
      lazy.CursesKey(name);
    } else if (code == kWideChar || code == kHugeChar) {
      char32_t ch = events.Byte();
      ch = ch << 8 | events.Byte();
      if (code == kHugeChar) ch = ch << 8 | events.Byte();
      eager.Character(ch);
      lazy.Character(ch);
    } else if (code == kReset) {
      // The lazy decoder's unread bytes go with a reset, so both start over.
      Drain(lazy, lazyOut);
      Drain(eager, eagerOut);
      eager.Reset();
      lazy.Reset();
      Check(!eager.HasByte() && !eager.Waiting() && !eager.InPaste());
      reset = true;
    } else {
      eager.Character(code);
      lazy.Character(code);
    }
    if (reset) continue;
    Drain(eager, eagerOut);
    if (pastingBefore && eager.InPaste()) {
      for (size_t i = before; i < eagerOut.bytes.size(); ++i) Check(eagerOut.bytes[i] != 0);
    }
  }
  Drain(lazy, lazyOut);
  CheckWellFormed(eagerOut);
  Check(eagerOut.bytes == lazyOut.bytes);
  Check(eagerOut.shifts == lazyOut.shifts);
  return 0;
}
