// The ANSI/VT100 emulator: turns the byte stream from the remote side into
// drawing on the terminal area of the screen model. It covers what bulletin
// boards send: cursor movement and addressing, erasing, a scrolling region,
// colours with a bright variant (and 256-colour and RGB colours brought to
// the nearest PC colour), iCE colours, the VT100 line-drawing set on CP437 box
// characters, a saved cursor, tab stops, repeat of the last character, and
// the cursor-position and device-attribute replies.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "screen/colour_map.h"
#include "util/short_string.h"

namespace corvane {

// Columns 9, 17, ..., 73 and 80.
constexpr std::array<bool, 80> DefaultTabStops() {
  std::array<bool, 80> stops{};
  for (int column = 9; column <= 73; column += 8) stops[column - 1] = true;
  stops[79] = true;
  return stops;
}

// The parameters of the control sequence being collected, read as numbers
// while the bytes arrive so that no command parses text again. Values are
// separated by ";" (a new parameter) or ":" (a sub-parameter of the one
// before, as in 38:2:r:g:b).
struct ControlParams {
  // At most 255 parameter bytes are kept, so there are at most 256 values.
  static constexpr int kMaxBytes = 255;
  static constexpr int kMaxValues = kMaxBytes + 1;

  // Flags of one value.
  static constexpr uint8_t kBad = 1;       // held something other than a signed number
  static constexpr uint8_t kSub = 2;       // follows a ":" rather than a ";"
  static constexpr uint8_t kNegative = 4;  // a leading "-"
  static constexpr uint8_t kStarted = 8;   // a sign or digit has been seen

  std::array<int, kMaxValues> values{};  // magnitude while collecting, signed once ended
  std::array<uint8_t, kMaxValues> flags{};
  int count = 1;          // values begun; an empty sequence holds one 0
  int bytes = 0;          // parameter bytes taken so far
  uint8_t marker = 0;     // "?", "=" or ">" as the first byte, else 0
  bool question = false;  // a "?" anywhere in the parameters
  bool colon = false;     // some value is a sub-parameter
};

struct EmulatorState {
  // Parser: which kind of sequence is in progress.
  bool EscSeen = false;         // an escape started a sequence not yet finished
  bool CsiSeen = false;         // the sequence is escape "[" (collecting Params)
  bool CharsetPending = false;  // escape "(" or ")": next byte designates a set
  bool HashSeen = false;        // escape "#": next byte is swallowed
  ControlParams Params;         // parameters after escape "[" so far
  ShortString OutputRun;        // printable bytes not yet written out

  bool LineDrawing = false;  // VT100 special graphics letters shown as CP437 boxes
  bool SoArmed = false;      // shift-out may switch LineDrawing on
  uint8_t LastChar = ' ';    // last printable byte as received, for CSI b

  bool Bold = false;   // while on, each colour set adds bit 3 to Fg
  uint8_t Fg = 7;      // PC colour 0-15
  uint8_t Bg = 0;      // PC colour 0-7
  bool Blink = false;  // the attribute's blink bit (a bright background with iCE colours)

  // iCE colours: the blink bit is drawn as a bright background and nothing
  // blinks. The board may switch them for its art; a reset returns to the
  // user's choice.
  bool IceColours = false;
  bool IceChosen = false;

  PcColourCache RgbColours;  // the PC colours of the RGB colours seen lately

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

// Switches iCE colours for the drawing and for the colours mapped from the
// 256-colour palette and RGB (a bright background needs them on).
void SetIceColours(bool on);

// The user's choice of iCE colours: in force at once and after every reset.
void ChooseIceColours(bool on);

// Ends any sequence in progress.
void AbandonSequence();

// The routine told about doorway-mode changes; nullptr (the start value)
// skips the notice.
using NoticeProc = void (*)(std::string_view text, bool on);
void SetEmulatorNotice(NoticeProc notice);

// The routine that sends the cursor-position and device-attribute replies to
// the remote side; nullptr (the start value) drops them. Start-up installs
// the byte channel's send on its connection.
using ReplyProc = std::function<void(std::string_view reply)>;
void SetEmulatorReply(ReplyProc reply);

}  // namespace corvane
