// The terminal key decoder: turns what the terminal sends into the PC key
// protocol (a character byte, or 0 then the PC keyboard BIOS scan code).
//
// The mapping itself is pure and lives in the Map* functions and KeyDecoder,
// which tests drive without a terminal; TerminalKeySource feeds them from
// curses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/key_source.h"

namespace corvane {

// One key in the PC protocol: one byte for a character, two (0 and the scan
// code) for a key without one, none for a terminal key with no PC
// counterpart.
struct PcKey {
  uint8_t bytes[2] = {0, 0};
  uint8_t count = 0;
  bool shift = false;  // the key carried the Shift modifier

  static PcKey Character(uint8_t byte, bool shift = false) { return {{byte, 0}, 1, shift}; }
  static PcKey Scan(uint8_t code, bool shift = false) { return {{0, code}, 2, shift}; }
  static PcKey None() { return {}; }
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// A key that curses decoded, by its keyname(): "KEY_UP", "KEY_F(13)",
// "KEY_SR", or an extended key such as "kEND5" (extended key numbers differ
// between terminfo entries, so names are the only stable handle). alt is set
// when the key came right after an ESC.
PcKey MapCursesKey(std::string_view keyName, bool alt = false);

// A typed character (already decoded from UTF-8): printable ASCII and control
// codes as themselves, other characters as their CP437 byte.
PcKey MapCharacter(char32_t ch);

// A character typed with Alt, which terminals send as ESC then the character.
PcKey MapAltCharacter(char32_t ch);

// An escape sequence that curses passed through undecoded, given without its
// ESC: "[1;5F", "[3~", "OP". Unknown sequences map to nothing.
PcKey MapEscapeSequence(std::string_view sequence);

// Turns the stream of characters and curses keys into PC key bytes: joins ESC
// with what follows it (Alt keys, escape sequences), tells a lone ESC by a
// time-out, and passes bracketed-paste text through as plain characters.
class KeyDecoder {
 public:
  // Most bytes kept waiting; a paste beyond that is cut.
  static constexpr size_t kQueueLimit = 1 << 20;

  void Character(char32_t ch);
  void CursesKey(std::string_view keyName);
  // Nothing more arrived within the escape delay after Waiting() was true.
  void Timeout();
  // An ESC or an unfinished escape sequence waits for more input.
  bool Waiting() const;
  bool InPaste() const { return state_ == State::kPaste || state_ == State::kPasteEscape; }

  bool HasByte() const { return !queue_.empty(); }
  uint8_t PopByte();
  // Shift state of the key the last popped byte belongs to.
  bool ShiftHeld() const { return shift_; }
  void Reset();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kPaste, kPasteEscape };
  static constexpr size_t kSequenceLimit = 16;

  void Emit(const PcKey& key);
  void GroundCharacter(char32_t ch);
  void PasteCharacter(char32_t ch);
  void EscapeCharacter(char32_t ch);
  void SequenceCharacter(char32_t ch);
  void Ss3Character(char32_t ch);
  void FinishSequence();

  struct QueuedByte {
    uint8_t byte;
    bool shift;
  };
  std::deque<QueuedByte> queue_;
  State state_ = State::kGround;
  std::string sequence_;  // the bytes after ESC so far
  bool overlong_ = false;
  bool lastPastedCr_ = false;
  bool shift_ = false;
};

// The real key source on the curses terminal. Start() after curses is up.
class TerminalKeySource final : public KeySource {
 public:
  using ResizeHandler = std::function<void()>;

  // How long an ESC waits for the rest of an Alt key or escape sequence, on
  // top of the curses escape delay.
  static constexpr int kEscapeDelayMillis = 25;

  // onHangUp runs when the terminal is gone (its side of the pty closed),
  // which a process outside the terminal's foreground group is never told
  // by a signal.
  void Start(ResizeHandler onResize, ResizeHandler onHangUp = nullptr);
  void Stop();

  bool KeyWaiting() override;
  uint8_t NextKeyByte() override;
  bool ShiftHeld() override { return decoder_.ShiftHeld(); }
  int PollDescriptor() const override;
  bool KeysPending() const override;

 private:
  void Drain();

  KeyDecoder decoder_;
  ResizeHandler onResize_ = nullptr;
  ResizeHandler onHangUp_ = nullptr;
  bool started_ = false;
  bool drainedAll_ = true;  // the last Drain() read until curses had nothing
};

}  // namespace corvane
