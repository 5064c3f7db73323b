// The ANSI/VT100 emulator: turns the byte stream from the remote side into
// drawing on the terminal area of the screen model. It covers what bulletin
// boards send: cursor movement and addressing, erasing, a scrolling region,
// colours with a bright variant, the VT100 line-drawing set on CP437 box
// characters, a saved cursor, tab stops, repeat of the last character, and
// the cursor-position and device-attribute replies.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace corvane {

// Columns 9, 17, ..., 73 and 80.
constexpr std::array<bool, 80> DefaultTabStops() {
  std::array<bool, 80> stops{};
  for (int column = 9; column <= 73; column += 8) stops[column - 1] = true;
  stops[79] = true;
  return stops;
}

struct EmulatorState {
  // Parser: which kind of sequence is in progress.
  bool EscSeen = false;         // an escape started a sequence not yet finished
  bool CsiSeen = false;         // the sequence is escape "[" (collecting ParamText)
  bool CharsetPending = false;  // escape "(" or ")": next byte designates a set
  bool HashSeen = false;        // escape "#": next byte is swallowed
  ShortString ParamText;        // bytes after escape "[" so far (at most 255 kept)
  ShortString OutputRun;        // printable bytes not yet written out

  bool LineDrawing = false;  // VT100 special graphics letters shown as CP437 boxes
  bool SoArmed = false;      // shift-out may switch LineDrawing on
  uint8_t LastChar = ' ';    // last printable byte as received, for CSI b

  bool Bold = false;  // while on, each colour set adds bit 3 to Fg
  uint8_t Fg = 7;     // PC colour 0-15
  uint8_t Bg = 0;     // PC colour 0-7

  int SavedColumn = 1;  // shared by escape 7/8, CSI s/u and the partial erases
  int SavedRow = 1;     // terminal row
  uint8_t SavedAttr = 7;

  std::array<bool, 80> TabStops = DefaultTabStops();  // index 0 is column 1
  bool CursorKeyMode = false;                         // application cursor keys
};

extern EmulatorState emulator;

// Handles each byte in order; parser state carries over between calls, so a
// sequence may be split across received blocks. The string_view form takes
// text of any length (the session-end notice, tools, benchmarks).
void Emulate(const ShortString& text);
void Emulate(std::string_view text);
// Literals would otherwise be ambiguous between the two forms above.
inline void Emulate(const char* text) {
  Emulate(std::string_view(text));
}

// Tab stops, colours, modes and character sets back to their start values.
// A sequence in progress is not ended.
void ResetEmulator();

// Ends any sequence in progress.
void AbandonSequence();

// The routine told about doorway-mode changes; nullptr (the start value)
// skips the notice.
using NoticeProc = void (*)(std::string_view text, bool on);
void SetEmulatorNotice(NoticeProc notice);

// The routine that sends the cursor-position and device-attribute replies to
// the remote side; nullptr (the start value) drops them. Start-up installs
// the byte channel's send.
using ReplyProc = void (*)(std::string_view reply);
void SetEmulatorReply(ReplyProc reply);

}  // namespace corvane
