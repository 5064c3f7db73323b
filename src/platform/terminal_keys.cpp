#include "platform/terminal_keys.h"

#include <poll.h>
#include <signal.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>

#include "util/cp437.h"

namespace corvane {

namespace {

// Modifier bits as xterm numbers them (its parameter is 1 + these bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;  // treated as Alt

// The cursor block and its PC scan codes: plain (and Shift), Ctrl, Alt.
enum class Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCenter };
struct NavCodes {
  uint8_t plain, ctrl, alt;  // 0: no such PC key
};
constexpr std::array<NavCodes, 11> kNavCodes = {{
    {72, 141, 152},  // Up
    {80, 145, 160},  // Down
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {71, 119, 151},  // Home
    {79, 117, 159},  // End
    {73, 132, 153},  // PgUp
    {81, 118, 161},  // PgDn
    {82, 146, 162},  // Ins
    {83, 147, 163},  // Del
    {76, 143, 0},    // keypad 5
}};

PcKey NavKey(Nav nav, int modifiers) {
  const NavCodes& codes = kNavCodes[static_cast<int>(nav)];
  bool shift = modifiers & kShift;
  bool alt = modifiers & (kAlt | kMeta);
  bool ctrl = modifiers & kCtrl;
  uint8_t code = ctrl && alt ? 0 : ctrl ? codes.ctrl : alt ? codes.alt : codes.plain;
  return code ? PcKey::Scan(code, shift) : PcKey::None();
}

// F1-F12: F1-F10 run in blocks of ten, F11/F12 sit apart.
PcKey FunctionKey(int number, int modifiers) {
  if (number < 1 || number > 12) return PcKey::None();
  bool shift = modifiers & kShift;
  bool alt = modifiers & (kAlt | kMeta);
  bool ctrl = modifiers & kCtrl;
  if (ctrl && alt) return PcKey::None();
  int block = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
  static constexpr uint8_t kFirst[4] = {59, 84, 94, 104};  // F1 plain, Shift, Ctrl, Alt
  static constexpr uint8_t kEleven[4] = {133, 135, 137, 139};
  uint8_t code = number <= 10 ? static_cast<uint8_t>(kFirst[block] + number - 1)
                              : static_cast<uint8_t>(kEleven[block] + number - 11);
  return PcKey::Scan(code, shift);
}

struct NamedNav {
  std::string_view name;
  Nav nav;
  int modifiers;
};
// Keys curses reports under their standard names.
constexpr NamedNav kStandardKeys[] = {
    {"KEY_UP", Nav::kUp, 0},
    {"KEY_DOWN", Nav::kDown, 0},
    {"KEY_LEFT", Nav::kLeft, 0},
    {"KEY_RIGHT", Nav::kRight, 0},
    {"KEY_HOME", Nav::kHome, 0},
    {"KEY_END", Nav::kEnd, 0},
    {"KEY_PPAGE", Nav::kPgUp, 0},
    {"KEY_NPAGE", Nav::kPgDn, 0},
    {"KEY_IC", Nav::kIns, 0},
    {"KEY_DC", Nav::kDel, 0},
    {"KEY_A1", Nav::kHome, 0},
    {"KEY_A3", Nav::kPgUp, 0},
    {"KEY_B2", Nav::kCenter, 0},
    {"KEY_C1", Nav::kEnd, 0},
    {"KEY_C3", Nav::kPgDn, 0},
    {"KEY_FIND", Nav::kHome, 0},
    {"KEY_SELECT", Nav::kEnd, 0},
    {"KEY_SR", Nav::kUp, kShift},
    {"KEY_SF", Nav::kDown, kShift},
    {"KEY_SLEFT", Nav::kLeft, kShift},
    {"KEY_SRIGHT", Nav::kRight, kShift},
    {"KEY_SHOME", Nav::kHome, kShift},
    {"KEY_SEND", Nav::kEnd, kShift},
    {"KEY_SPREVIOUS", Nav::kPgUp, kShift},
    {"KEY_SNEXT", Nav::kPgDn, kShift},
    {"KEY_SIC", Nav::kIns, kShift},
    {"KEY_SDC", Nav::kDel, kShift},
};

// Extended keys: a base name and a digit for the modifiers (xterm's
// parameter: 2 Shift, 3 Alt, 5 Ctrl ...); no digit means Shift.
struct ExtendedBase {
  std::string_view name;
  Nav nav;
};
constexpr ExtendedBase kExtendedKeys[] = {
    {"kUP", Nav::kUp},    {"kDN", Nav::kDown}, {"kLFT", Nav::kLeft},   {"kRIT", Nav::kRight},
    {"kHOM", Nav::kHome}, {"kEND", Nav::kEnd}, {"kPRV", Nav::kPgUp},   {"kNXT", Nav::kPgDn},
    {"kIC", Nav::kIns},   {"kDC", Nav::kDel},  {"kBEG", Nav::kCenter},
};

// Alt+letter scan codes, 'A' to 'Z'.
constexpr uint8_t kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct AltPunctuation {
  char32_t ch;
  uint8_t code;
};
constexpr AltPunctuation kAltOthers[] = {
    {'-', 130}, {'=', 131}, {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43},
    {',', 51},  {'.', 52},  {'/', 53}, {8, 14},   {127, 14}, {13, 28},   {9, 165},  {27, 1},
};

bool ParseNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

namespace {

// "KEY_F(n)": curses numbers the modified F-keys on from 13 in blocks of
// twelve: Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
PcKey MapCursesFunctionKey(std::string_view number, int altBit) {
  int n = 0;
  if (!ParseNumber(number, n) || n < 1) return PcKey::None();
  static constexpr int kBlockModifiers[6] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  int block = (n - 1) / 12;
  if (n > 63) return PcKey::None();  // curses has no more F-key codes
  return FunctionKey((n - 1) % 12 + 1, kBlockModifiers[block] | altBit);
}

// An extended key's name: a base name and perhaps the modifier digit. None
// found: nullopt.
std::optional<PcKey> MapCursesExtendedKey(std::string_view keyName, int altBit) {
  for (const ExtendedBase& key : kExtendedKeys) {
    if (!keyName.starts_with(key.name)) continue;
    std::string_view rest = keyName.substr(key.name.size());
    int parameter = 2;
    if (!rest.empty() && !ParseNumber(rest, parameter)) continue;
    if (parameter < 2 || parameter > 16) return PcKey::None();
    return NavKey(key.nav, (parameter - 1) | altBit);
  }
  return std::nullopt;
}

}  // namespace

PcKey MapCursesKey(std::string_view keyName, bool alt) {
  int altBit = alt ? kAlt : 0;
  for (const NamedNav& key : kStandardKeys)
    if (key.name == keyName) return NavKey(key.nav, key.modifiers | altBit);
  if (keyName == "KEY_BTAB") return alt ? PcKey::None() : PcKey::Scan(15, true);
  if (keyName == "KEY_BACKSPACE") return alt ? PcKey::Scan(14) : PcKey::Character(8);
  if (keyName == "KEY_ENTER") return alt ? PcKey::Scan(28) : PcKey::Character(13);

  constexpr std::string_view kF = "KEY_F(";
  if (keyName.starts_with(kF) && keyName.ends_with(")"))
    return MapCursesFunctionKey(keyName.substr(kF.size(), keyName.size() - kF.size() - 1), altBit);
  return MapCursesExtendedKey(keyName, altBit).value_or(PcKey::None());
}

PcKey MapCharacter(char32_t ch) {
  if (ch == 0) return PcKey::Scan(3);         // Ctrl-@, as the PC reports it
  if (ch == 127) return PcKey::Character(8);  // the Backspace key of most terminals
  if (ch < 128) return PcKey::Character(static_cast<uint8_t>(ch));
  int byte = UnicodeToCp437(ch);
  return byte < 0 ? PcKey::None() : PcKey::Character(static_cast<uint8_t>(byte));
}

PcKey MapAltCharacter(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return PcKey::Scan(kAltLetters[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return PcKey::Scan(kAltLetters[ch - 'A'], true);
  if (ch >= '1' && ch <= '9') return PcKey::Scan(static_cast<uint8_t>(120 + ch - '1'));
  if (ch == '0') return PcKey::Scan(129);
  for (const AltPunctuation& key : kAltOthers)
    if (key.ch == ch) return PcKey::Scan(key.code);
  return PcKey::None();
}

namespace {

// Keys named by the final letter of a cursor-key sequence.
struct LetterNav {
  char final;
  Nav nav;
};
constexpr LetterNav kLetterKeys[] = {
    {'A', Nav::kUp},   {'B', Nav::kDown}, {'C', Nav::kRight},  {'D', Nav::kLeft},
    {'H', Nav::kHome}, {'F', Nav::kEnd},  {'E', Nav::kCenter},
};

// Keys named by the number of a "CSI n ~" sequence.
struct NumberNav {
  int number;
  Nav nav;
};
constexpr NumberNav kNumberKeys[] = {
    {1, Nav::kHome}, {7, Nav::kHome}, {2, Nav::kIns},  {3, Nav::kDel},
    {4, Nav::kEnd},  {8, Nav::kEnd},  {5, Nav::kPgUp}, {6, Nav::kPgDn},
};

// The keypad in application mode: "O" and a letter, no parameters.
std::optional<PcKey> MapKeypad(char final) {
  if (final == 'M') return PcKey::Character(13);
  if (final >= 'p' && final <= 'y')
    return PcKey::Character(static_cast<uint8_t>('0' + final - 'p'));
  static constexpr std::string_view kKeypad = "jkmno";
  static constexpr std::string_view kKeypadChars = "*+-./";
  size_t at = kKeypad.find(final);
  if (at != std::string_view::npos) return PcKey::Character(static_cast<uint8_t>(kKeypadChars[at]));
  return std::nullopt;
}

// A modifier parameter: 1 + the modifier bits, at most 16.
bool ModifierBits(int parameter, int& modifiers) {
  if (parameter < 1 || parameter > 16) return false;
  modifiers = parameter - 1;
  return true;
}

// The parameters between introducer and final: after "O" a modifier
// standing alone ("O5P"); after "[" up to two numbers, the key number and
// the modifier. False when they cannot be read.
bool ReadKeyParameters(char introducer, std::string_view parameters, int& first, int& modifiers) {
  int modifier = 1;
  if (introducer == 'O')
    return ParseNumber(parameters, modifier) && ModifierBits(modifier, modifiers);
  size_t semicolon = parameters.find(';');
  std::string_view a = parameters.substr(0, semicolon);
  if (!a.empty() && !ParseNumber(a, first)) return false;
  if (semicolon != std::string_view::npos &&
      !ParseNumber(parameters.substr(semicolon + 1), modifier))
    return false;
  return ModifierBits(modifier, modifiers);
}

// "CSI n ~": editing keys and F5 upwards by number.
PcKey MapNumberedKey(int number, int modifiers) {
  for (const NumberNav& key : kNumberKeys)
    if (key.number == number) return NavKey(key.nav, modifiers);
  if (number >= 11 && number <= 15) return FunctionKey(number - 10, modifiers);
  if (number >= 17 && number <= 21) return FunctionKey(number - 11, modifiers);
  if (number >= 23 && number <= 24) return FunctionKey(number - 12, modifiers);
  return PcKey::None();
}

}  // namespace

PcKey MapEscapeSequence(std::string_view sequence) {
  if (sequence.size() < 2) return PcKey::None();
  const char introducer = sequence[0];
  const char final = sequence.back();
  const std::string_view parameters = sequence.substr(1, sequence.size() - 2);
  if (introducer != 'O' && introducer != '[') return PcKey::None();

  int first = 1;
  int modifiers = 0;
  if (introducer == 'O' && parameters.empty()) {
    if (std::optional<PcKey> key = MapKeypad(final)) return *key;
  } else if (!ReadKeyParameters(introducer, parameters, first, modifiers)) {
    return PcKey::None();
  }

  for (const LetterNav& key : kLetterKeys)
    if (key.final == final) return NavKey(key.nav, modifiers);
  if (final >= 'P' && final <= 'S') return FunctionKey(final - 'P' + 1, modifiers);
  if (final == 'Z') return introducer == '[' ? PcKey::Scan(15, true) : PcKey::None();
  if (final == '~' && introducer == '[') return MapNumberedKey(first, modifiers);
  return PcKey::None();
}

// ---------------------------------------------------------------------------

void KeyDecoder::Emit(const PcKey& key) {
  if (queue_.size() + key.count > kQueueLimit) return;
  for (int i = 0; i < key.count; ++i) queue_.push_back({key.bytes[i], key.shift});
}

uint8_t KeyDecoder::PopByte() {
  if (queue_.empty()) return 0;
  QueuedByte next = queue_.front();
  queue_.pop_front();
  shift_ = next.shift;
  return next.byte;
}

void KeyDecoder::Reset() {
  queue_.clear();
  state_ = State::kGround;
  sequence_.clear();
  overlong_ = false;
  lastPastedCr_ = false;
  shift_ = false;
}

bool KeyDecoder::Waiting() const {
  return state_ == State::kEscape || state_ == State::kCsi || state_ == State::kSs3 ||
         state_ == State::kPasteEscape;
}

void KeyDecoder::GroundCharacter(char32_t ch) {
  if (ch == 27) {
    state_ = State::kEscape;
    sequence_.clear();
    overlong_ = false;
    return;
  }
  state_ = State::kGround;
  Emit(MapCharacter(ch));
}

void KeyDecoder::PasteCharacter(char32_t ch) {
  if (ch == 27) {
    state_ = State::kPasteEscape;
    sequence_.clear();
    overlong_ = false;
    return;
  }
  state_ = State::kPaste;
  bool afterCr = lastPastedCr_;
  lastPastedCr_ = ch == 13;
  // Line ends become the Enter key; other control codes in pasted text are
  // dropped so a paste cannot smuggle key commands.
  if (ch == 10) {
    if (!afterCr) Emit(PcKey::Character(13));
    return;
  }
  if (ch < 32 && ch != 9 && ch != 13) return;
  if (ch == 127) return;
  Emit(MapCharacter(ch));
}

void KeyDecoder::FinishSequence() {
  bool pasting = state_ == State::kPasteEscape;
  state_ = pasting ? State::kPaste : State::kGround;
  if (overlong_) return;
  if (!pasting && sequence_ == "[200~") {
    state_ = State::kPaste;
    lastPastedCr_ = false;
    return;
  }
  if (sequence_ == "[201~") {
    state_ = State::kGround;
    return;
  }
  if (!pasting) Emit(MapEscapeSequence(sequence_));
}

// The character after a lone ESC.
void KeyDecoder::EscapeCharacter(char32_t ch) {
  if (ch == '[') {
    state_ = State::kCsi;
    sequence_.assign(1, '[');  // assign(): GCC 12 warns falsely on a literal here
  } else if (ch == 'O') {
    state_ = State::kSs3;
    sequence_.assign(1, 'O');
  } else if (ch == 27) {
    Emit(PcKey::Character(27));  // the first of two ESC presses; the second waits
  } else {
    state_ = State::kGround;
    Emit(MapAltCharacter(ch));
  }
}

// A character inside "ESC [", typed or within pasted text.
void KeyDecoder::SequenceCharacter(char32_t ch) {
  if (state_ == State::kPasteEscape && sequence_.empty()) {
    if (ch == '[') {
      sequence_.assign(1, '[');
    } else {
      state_ = State::kPaste;  // a stray ESC inside pasted text is dropped
      PasteCharacter(ch);
    }
    return;
  }
  if (ch >= 0x20 && ch <= 0x3F) {
    if (sequence_.size() < kSequenceLimit)
      sequence_ += static_cast<char>(ch);
    else
      overlong_ = true;  // swallowed up to its final byte, then dropped whole
    return;
  }
  if (ch >= 0x40 && ch <= 0x7E) {
    sequence_ += static_cast<char>(ch);
    FinishSequence();
    return;
  }
  // Not part of a sequence: drop what was collected and take the character
  // as it is.
  if (state_ == State::kPasteEscape) {
    state_ = State::kPaste;
    PasteCharacter(ch);
  } else {
    GroundCharacter(ch);
  }
}

// A character after "ESC O": digits of a modifier, then the final.
void KeyDecoder::Ss3Character(char32_t ch) {
  if (ch >= '0' && ch <= '9' && sequence_.size() < kSequenceLimit) {
    sequence_ += static_cast<char>(ch);
    return;
  }
  if (ch >= 0x40 && ch <= 0x7E) {
    sequence_ += static_cast<char>(ch);
    state_ = State::kGround;
    Emit(MapEscapeSequence(sequence_));
    return;
  }
  GroundCharacter(ch);
}

void KeyDecoder::Character(char32_t ch) {
  switch (state_) {
    case State::kGround:
      GroundCharacter(ch);
      return;
    case State::kPaste:
      PasteCharacter(ch);
      return;
    case State::kEscape:
      EscapeCharacter(ch);
      return;
    case State::kCsi:
    case State::kPasteEscape:
      SequenceCharacter(ch);
      return;
    case State::kSs3:
      Ss3Character(ch);
      return;
  }
}

void KeyDecoder::CursesKey(std::string_view keyName) {
  switch (state_) {
    case State::kPaste:
    case State::kPasteEscape:
      state_ = State::kPaste;  // keys curses found inside pasted text mean nothing
      return;
    case State::kEscape:
      state_ = State::kGround;
      Emit(MapCursesKey(keyName, true));
      return;
    default:
      state_ = State::kGround;
      Emit(MapCursesKey(keyName));
      return;
  }
}

void KeyDecoder::Timeout() {
  switch (state_) {
    case State::kEscape:
      Emit(PcKey::Character(27));
      break;
    case State::kCsi:
      if (sequence_ == "[") Emit(MapAltCharacter('['));
      break;
    case State::kSs3:
      if (sequence_ == "O") Emit(MapAltCharacter('O'));
      break;
    case State::kPasteEscape:
      state_ = State::kPaste;
      return;
    default:
      return;
  }
  state_ = State::kGround;
}

// ---------------------------------------------------------------------------

namespace {

// curses learns of a resize from SIGWINCH and reports it at its next read;
// the main loop only reads when the terminal has input, so the signal is
// also noted here for KeysPending().
volatile sig_atomic_t resizeSignalled = 0;
// curses' own SIGWINCH handler, which ours passes the signal on to; a
// handler is handed nothing, so it is kept where the handler finds it.
struct sigaction cursesResizeAction {};

void NoteResize(int signalNumber, siginfo_t* info, void* context) {
  resizeSignalled = 1;
  if (cursesResizeAction.sa_flags & SA_SIGINFO) {
    if (cursesResizeAction.sa_sigaction != nullptr)
      cursesResizeAction.sa_sigaction(signalNumber, info, context);
  } else if (cursesResizeAction.sa_handler != SIG_DFL && cursesResizeAction.sa_handler != SIG_IGN) {
    cursesResizeAction.sa_handler(signalNumber);
  }
}

void WatchResizeSignal() {
  struct sigaction current {};
  if (sigaction(SIGWINCH, nullptr, &current) != 0) return;
  // Installed once; a later Start() finds its own handler in place.
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == NoteResize) return;
  struct sigaction watch {};
  watch.sa_sigaction = NoteResize;
  watch.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
  sigemptyset(&watch.sa_mask);
  if (sigaction(SIGWINCH, &watch, &cursesResizeAction) != 0) cursesResizeAction = {};
}

}  // namespace

void TerminalKeySource::Start(ResizeHandler onResize, ResizeHandler onHangUp) {
  onResize_ = std::move(onResize);
  onHangUp_ = std::move(onHangUp);
  decoder_.Reset();
  drainedAll_ = true;
  WatchResizeSignal();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMillis);
  // Bracketed paste: pasted text comes framed, so it is never taken for keys.
  static constexpr char kPasteOn[] = "\x1b[?2004h";
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, kPasteOn, sizeof(kPasteOn) - 1);
  started_ = true;
}

void TerminalKeySource::Stop() {
  if (!started_) return;
  started_ = false;
  static constexpr char kPasteOff[] = "\x1b[?2004l";
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, kPasteOff, sizeof(kPasteOff) - 1);
}

int TerminalKeySource::PollDescriptor() const {
  return started_ ? STDIN_FILENO : -1;
}

bool TerminalKeySource::KeysPending() const {
  return started_ && (decoder_.HasByte() || decoder_.Waiting() || !drainedAll_ || resizeSignalled);
}

void TerminalKeySource::Drain() {
  resizeSignalled = 0;
  drainedAll_ = false;
  // Bounded so that a flood of input cannot keep the caller here for ever.
  for (int reads = 0; reads < 4096; ++reads) {
    wint_t ch = 0;
    int result = wget_wch(stdscr, &ch);
    if (result == ERR && decoder_.Waiting()) {
      // An ESC or part of a sequence: give the rest a moment to arrive.
      wtimeout(stdscr, kEscapeDelayMillis);
      result = wget_wch(stdscr, &ch);
      nodelay(stdscr, TRUE);
      if (result == ERR) {
        decoder_.Timeout();
        continue;
      }
    }
    if (result == ERR) {
      drainedAll_ = true;
      return;
    }
    if (result == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        if (onResize_) onResize_();
        continue;
      }
      const char* name = keyname(static_cast<int>(ch));
      decoder_.CursesKey(name ? name : "");
    } else {
      decoder_.Character(static_cast<char32_t>(ch));
    }
  }
}

bool TerminalKeySource::KeyWaiting() {
  if (!started_) return false;
  if (!decoder_.HasByte()) Drain();
  if (decoder_.HasByte()) return true;
  // A terminal that hung up stays "readable" for ever without giving keys;
  // left alone, every wait would return at once and the program would spin.
  pollfd entry{STDIN_FILENO, POLLIN, 0};
  if (onHangUp_ && poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    onHangUp_();
  return false;
}

uint8_t TerminalKeySource::NextKeyByte() {
  if (!decoder_.HasByte()) Drain();
  return decoder_.PopByte();
}

}  // namespace corvane
